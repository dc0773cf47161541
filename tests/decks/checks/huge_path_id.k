# The sheared glue line of tests/decks/welds with its path numbered
# 2147483647: path IDs that sparse are looked up among the path records,
# not in a table of one entry per ID up to the largest.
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
*PATH
"bead"
2147483647
0.001, 0.005, 0.01
0.009, 0.005, 0.01
*CONNECTOR_GLUE_LINE
"bead glue"
3
6, 1, 6, 2, 2147483647, 0.0, 0.002, 0.004
0.001, 1000.0, 1e9, 0.3, 2e7, 1e7, 1000.0, 1000.0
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
1, 1, 7, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pull"
2
1, 2, 5, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT
1.0, 2e-06, 1e-04
*TIME
3e-4
*END
