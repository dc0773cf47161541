# A sheet of 2 x 2 linear hexahedra (4 x 4 mm, 1 mm thick) stretched in
# plane strain with its volume kept: vx = 5000 x, vz = -3333.33 z (1/s). The
# material is so soft that its forces do not change the motion over the
# 0.1 ms of the run, so at the end the sheet is stretched by 1.5 in x and
# its thickness is t0 / 1.5 = 0.6667 mm everywhere: the forming data (on by
# "*OUTPUT_FORMING") give every node that thickness and a thinning of 33.3 %.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.002, 0, 0
3, 0.004, 0, 0
4, 0, 0.002, 0
5, 0.002, 0.002, 0
6, 0.004, 0.002, 0
7, 0, 0.004, 0
8, 0.002, 0.004, 0
9, 0.004, 0.004, 0
10, 0, 0, 0.001
11, 0.002, 0, 0.001
12, 0.004, 0, 0.001
13, 0, 0.002, 0.001
14, 0.002, 0.002, 0.001
15, 0.004, 0.002, 0.001
16, 0, 0.004, 0.001
17, 0.002, 0.004, 0.001
18, 0.004, 0.004, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 10, 11, 14, 13
2, 1, 2, 3, 6, 5, 11, 12, 15, 14
3, 1, 4, 5, 8, 7, 13, 14, 17, 16
4, 1, 5, 6, 9, 8, 14, 15, 18, 17
*PART
"sheet"
1, 1
*MAT_ELASTIC
1, 1000, 1000, 0.3
*INITIAL_VELOCITY
6, 1, 0, 0, 0, 0, 0, 0
0, 0, 0, 5000, 0, -3333.3333333
*OUTPUT_FORMING
1
*OUTPUT
1e-4, 1e-4
*TIME
1e-4
*END
