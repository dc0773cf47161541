# A prescribed x velocity (*BC_MOTION) on the nodes of one hexahedron whose constraint code 7 fixes x: the nodes stay where they are, so the motion does no work.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0, 0.001, 0, 7
4, 0.001, 0.001, 0, 7
5, 0, 0, 0.001, 7
6, 0.001, 0, 0.001, 7
7, 0, 0.001, 0.001, 7
8, 0.001, 0.001, 0.001, 7
*ELEMENT_SOLID
1, 1, 1, 2, 4, 3, 5, 6, 8, 7
*PART
"p"
1, 1
*MAT_ELASTIC
"el"
1, 7850, 2.1e11, 0.3
*CURVE
"v"
1
0.0, 1.0
1.0, 1.0
*SET_NODE
"end"
2
2, 6, 4, 8
*BC_MOTION
"pull"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 0.1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT
1e-06, 1e-07
*TIME
2e-6
*END
