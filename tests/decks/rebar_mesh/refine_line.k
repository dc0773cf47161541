# One rebar bar of part 2 (bar 7 from node 1 at x = 0 to node 2 at x = 1 m)
# and one of part 3 (bar 8, nodes 3 and 4) beside a held steel cube (nodes
# 11-18, element 1). "*REFINE" of part 2 with 4 segments splits bar 7 into
# four bars of 0.25 m: new nodes 19, 20, 21 at x = 0.25, 0.5, 0.75, bar 7
# ends on node 19, new bars 9 (19-20), 10 (20-21) and 11 (21-2) of part 2.
# Bar 8 (part 3) stays whole. New node 20 carries half of bars 9 and 10,
# 0.616537 kg (20 mm steel, 7850 kg/m3): 10 N along z for 1 ms move it by
# F t^2 / (2 m) = 8.1098e-6 m.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.5, 0.5
2, 1.0, 0.5, 0.5
3, 0.0, 0.8, 0.5
4, 1.0, 0.8, 0.5
11, 5.0, 0.0, 0.0
12, 5.1, 0.0, 0.0
13, 5.1, 0.1, 0.0
14, 5.0, 0.1, 0.0
15, 5.0, 0.0, 0.1
16, 5.1, 0.0, 0.1
17, 5.1, 0.1, 0.1
18, 5.0, 0.1, 0.1
*ELEMENT_SOLID
1, 1, 11, 12, 13, 14, 15, 16, 17, 18
*ELEMENT_REBAR
7, 2, 1, 2
8, 3, 3, 4
*PART
"block"
1, 1
*PART
"split bar"
2, 2, 0, 0.02
*PART
"whole bar"
3, 2, 0, 0.02
*MAT_ELASTIC
"steel"
1, 7850, 2e11, 0.3
*MAT_REBAR
"bar steel"
2, 7850, 2e11, 0, 0, 0, 0, 0
8, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0
*REFINE
6, 2, 4, 0, 0, 0.0, 0.0, 0
*SET_NODE
"block base"
7
11, 12, 13, 14
*BC_MOTION
"held"
1
1, 7, 7, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*LOAD_FORCE
"push"
21
0, 20, 3, 5, 1.0, 0, 0.0, 0.0
*CURVE
"ten newton"
5
0.0, 10.0
1.0, 10.0
*OUTPUT_NODE
0, 20
*CURVE
"bar yield stress"
8
0.0, 5e8
1.0, 6e8
*OUTPUT
1e-4, 1e-5
*TIME
1e-3
*END
