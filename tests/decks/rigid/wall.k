# A rigid wall driven by *BC_MOTION pushes a deformable bar: one rigid
# hexahedron (x from -1 to 0 mm) shares its face at x = 0 with a steel bar of
# four linear hexahedra (x from 0 to 4 mm, 1 x 1 mm section). The wall is
# held in y, z and rotation and moves at 1 m/s in x; the bar's far end starts
# to move when the compression wave has crossed it (about 0.8 us) and the
# wall feels the bar pushing back. Every node is held in y and z (code 5),
# so the bar carries a one-dimensional wave. wall_nodes.k is the same run
# with an elastic wall whose nodes are prescribed instead: both bars move
# alike.
*NODE
1, -0.001, 0, 0, 5
2, -0.001, 0.001, 0, 5
3, -0.001, 0.001, 0.001, 5
4, -0.001, 0, 0.001, 5
5, 0, 0, 0, 5
6, 0, 0.001, 0, 5
7, 0, 0.001, 0.001, 5
8, 0, 0, 0.001, 5
9, 0.001, 0, 0, 5
10, 0.001, 0.001, 0, 5
11, 0.001, 0.001, 0.001, 5
12, 0.001, 0, 0.001, 5
13, 0.002, 0, 0, 5
14, 0.002, 0.001, 0, 5
15, 0.002, 0.001, 0.001, 5
16, 0.002, 0, 0.001, 5
17, 0.003, 0, 0, 5
18, 0.003, 0.001, 0, 5
19, 0.003, 0.001, 0.001, 5
20, 0.003, 0, 0.001, 5
21, 0.004, 0, 0, 5
22, 0.004, 0.001, 0, 5
23, 0.004, 0.001, 0.001, 5
24, 0.004, 0, 0.001, 5
*ELEMENT_SOLID
1, 2, 1, 5, 6, 2, 4, 8, 7, 3
2, 1, 5, 9, 10, 6, 8, 12, 11, 7
3, 1, 9, 13, 14, 10, 12, 16, 15, 11
4, 1, 13, 17, 18, 14, 16, 20, 19, 15
5, 1, 17, 21, 22, 18, 20, 24, 23, 19
*PART
"bar"
1, 1
*PART
"wall"
2, 2
*MAT_ELASTIC
"steel"
1, 7850, 2.1e11, 0.3
*MAT_RIGID
"rigid steel"
2, 7850, 2.1e11, 0.3
*CURVE
"constant"
1
0.0, 1.0
1.0, 1.0
*BC_MOTION
"wall"
1
6, 2, 5, 7, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 21
*OUTPUT_NODE
0, 22
*OUTPUT_NODE
0, 23
*OUTPUT_NODE
0, 24
*OUTPUT
0.0, 1e-7
*TIME
6e-6
*END
