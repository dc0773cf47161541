# Prescribed velocity given by a function of the initial coordinates: a
# 1 mm steel cube held at x = 0 and pulled at x = 1 mm with the velocity
# 1000 X + 2000 Y (m/s, X and Y in m), i.e. 1 m/s at node 2 (y = 0) and
# 3 m/s at node 3 (y = 1 mm). Every node is held laterally (code 5, YZ).
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 5
2, 0.001, 0, 0, 5
3, 0.001, 0.001, 0, 5
4, 0, 0.001, 0, 5
5, 0, 0, 0.001, 5
6, 0.001, 0, 0.001, 5
7, 0.001, 0.001, 0.001, 5
8, 0, 0.001, 0.001, 5
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*FUNCTION
"pull velocity"
5
1000.0*X+2000.0*Y
*SET_NODE
"held end"
1
1, 4, 5, 8
*SET_NODE
"pulled end"
2
2, 3, 6, 7
*BC_MOTION
"held end"
1
1, 1, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled end"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 2
*OUTPUT_NODE
0, 3
*OUTPUT
0.0, 1e-07
*TIME
1e-06
*END
