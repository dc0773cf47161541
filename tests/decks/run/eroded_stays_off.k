# A 1 mm steel cube held at x = 0 and pulled at 1 m/s at x = 1 mm. The
# first command keeps the element on (activation time -1), the second
# switches it off at 5e-7 s: an element eroded by another command (or by its
# material) is not brought back by a pending activation. A second,
# free cube keeps the time step of an element while the first is off.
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
*ACTIVATE_ELEMENT
"always on"
1, 6, 1, -1, 0, 0
*ACTIVATE_ELEMENT
"off at 5e-7"
2, 6, 1, 0, 5e-7, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 1e-07
*TIME
1.5e-06
*END
