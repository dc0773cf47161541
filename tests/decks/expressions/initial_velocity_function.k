# Initial velocity given by a function of the initial coordinates: the x
# velocity 1000 X + 2000 Y (m/s, X and Y in m) of a free 1 mm steel cube is
# 0 at node 1, 1 m/s at node 2 (x = 1 mm) and 3 m/s at node 3 (x = y = 1 mm).
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.001, 0, 0
3, 0.001, 0.001, 0
4, 0, 0.001, 0
5, 0, 0, 0.001
6, 0.001, 0, 0.001
7, 0.001, 0.001, 0.001
8, 0, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*FUNCTION
"velocity field"
7
1000.0*X+2000.0*Y
*INITIAL_VELOCITY
6, 1, fcn(7), 0, 0, 0, 0, 0
*OUTPUT_NODE
0, 1
*OUTPUT_NODE
0, 2
*OUTPUT_NODE
0, 3
*OUTPUT
0.0, 1e-07
*TIME
1e-07
*END
