# Nodes written by one repeat block under conditions of its counter r1:
#   ~if r1 >= 8             nodes 101-103 (r1 = 8, 9, 10)
#   ~if r1 > 2 & r1 < 5     nodes 203, 204
#   ~if r1 <> 1 & r1 != 10  nodes 302-309
#   ~if r1 = 1 | r1 = 10    nodes 401, 410
#   ~else_if r1 <= 3        nodes 502, 503
# 3 + 2 + 8 + 2 + 2 = 17 nodes.
*UNIT_SYSTEM
SI
*NODE
~repeat 10
~if r1 >= 8
[100+r1], [r1], 0, 0
~end_if
~if r1 > 2 & r1 < 5
[200+r1], [r1], 1, 0
~end_if
~if r1 <> 1 & r1 != 10
[300+r1], [r1], 2, 0
~end_if
~if r1 = 1 | r1 = 10
[400+r1], [r1], 3, 0
~else_if r1 <= 3
[500+r1], [r1], 4, 0
~end_if
~end_repeat
*TIME
0.0
*END
