$ Two steel hexahedra (1 mm cubes side by side along x) pulled along x at
$ 500 1/s: the face x = 0 is held by corner constraints that leave the
$ lateral contraction free, the face x = 2 mm moves at 1 m/s after a short
$ ramp. Included by the decks that give material 1.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.001, 0.0, 0.0, 0
3, 0.001, 0.001, 0.0, 0
4, 0.0, 0.001, 0.0, 6
5, 0.0, 0.0, 0.001, 4
6, 0.001, 0.0, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.0, 0.001, 0.001, 1
9, 0.002, 0.0, 0.0, 0
10, 0.002, 0.001, 0.0, 0
11, 0.002, 0.0, 0.001, 0
12, 0.002, 0.001, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 1, 2, 9, 10, 3, 6, 11, 12, 7
*PART
"bar"
1, 1
*CURVE
"pull velocity"
1
0.0, 0.0
5e-6, 1.0
1.0, 1.0
*SET_NODE
"pulled face"
2
9, 10, 11, 12
*BC_MOTION
"pulled face"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
9, 1
*OUTPUT_ELEMENT
2, 1
*OUTPUT
1.0, 2e-06
*TIME
4e-05
