$ One steel cube (1 mm, linear hexahedron) pulled along x at 1000 1/s: the
$ face x = 0 is held by corner constraints that leave the lateral
$ contraction free, the face x = 1 mm moves at 1 m/s after a short ramp.
$ A restart dump is written at 5 us. Included by the decks that give
$ material 1.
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
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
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
2, 3, 6, 7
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
0, 7
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0, 5e-07, 5e-06
*TIME
1e-05
