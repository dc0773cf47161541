# Two linear hexahedra of steel, one on top of the other with their own
# nodes on the shared plane z = 0.01, tied by one "*MERGE" (slave part 2,
# master part 1); the bottom face of the lower block is pushed up at 10 m/s.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
11, 0, 0, 0.01
12, 0.01, 0, 0.01
13, 0.01, 0.01, 0.01
14, 0, 0.01, 0.01
15, 0, 0, 0.02
16, 0.01, 0, 0.02
17, 0.01, 0.01, 0.02
18, 0, 0.01, 0.02
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
1, 1
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*MERGE
"glued plane"
         6         2         6         1     1e-05
*FUNCTION
"push velocity"
5
10.0
*SET_NODE
"pushed face"
1
1, 2, 3, 4
*BC_MOTION
"push"
1
1, 1, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 5
*OUTPUT_NODE
0, 11
*OUTPUT_NODE
0, 7
*OUTPUT_NODE
0, 13
*OUTPUT_NODE
0, 17
*OUTPUT
0.0, 5e-07
*TIME
1e-5
*END
