# Two steel blocks tied across the plane z = 0.01 by one "*MERGE" whose
# ties fail at a tensile force of 3000 N: the lower block is held at its
# bottom face, the upper block is pulled up at its top face with 1 m/s.
# A restart dump is written at 5 microseconds.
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
"breaking plane"
         6         2         6         1     1e-05         1
*MERGE_FAILURE_FORCE
1, 3000.0, 0.0, 0.0
*FUNCTION
"pull velocity"
5
1.0
*SET_NODE
"held face"
1
1, 2, 3, 4
*SET_NODE
"pulled face"
2
15, 16, 17, 18
*BC_MOTION
"held"
1
1, 1, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pull"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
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
*OUTPUT
0.0, 1e-08, 5e-06
*TIME
1e-5
*END
