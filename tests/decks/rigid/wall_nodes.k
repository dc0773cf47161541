# The run of wall.k with an elastic wall whose nodes are all prescribed to
# move at 1 m/s in x by *BC_MOTION: the reference for the rigid wall. The
# wall is soft, so that its element step (which the rigid wall has not)
# never sets the time step; with every node prescribed its stiffness acts
# on nothing.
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
*MAT_ELASTIC
"soft wall"
2, 7850, 2.1e9, 0.3
*CURVE
"constant"
1
0.0, 1.0
1.0, 1.0
*BC_MOTION
"wall"
1
6, 2, 5, 0, 0, 0, 0.0, 0.0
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
