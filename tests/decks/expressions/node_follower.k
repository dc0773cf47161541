# A cube pulled at 1 m/s on its x = 1 mm face; a second cube, 2 mm further
# along x, is moved as a whole with the velocity 1e6 (x(node 2) - 1 mm), so
# its speed follows the displacement of node 2 of the first cube.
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
9, 0.003, 0, 0
10, 0.004, 0, 0
11, 0.004, 0.001, 0
12, 0.003, 0.001, 0
13, 0.003, 0, 0.001
14, 0.004, 0, 0.001
15, 0.004, 0.001, 0.001
16, 0.003, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 9, 10, 11, 12, 13, 14, 15, 16
*PART
1, 1
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*FUNCTION
"pull velocity"
5
1.0
*FUNCTION
"follow node 2"
6
1e6*(xn(2)-0.001)
*SET_NODE
"held end"
1
1, 4, 5, 8
*SET_NODE
"pulled end"
2
2, 3, 6, 7
*SET_NODE
"second cube"
3
9, 10, 11, 12, 13, 14, 15, 16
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
*BC_MOTION
"follower"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 1, 6, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 2
*OUTPUT_NODE
0, 10
*OUTPUT
0.0, 2e-07
*TIME
2e-06
*END
