# Node-position file, mode 2: after every boundary-condition phase the
# coordinates of the eight nodes of an elastic cube (10 mm) moving at 1 m/s
# in x are written to "positions.txt"; it ends with those of the last step.
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 1, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT_NODE
0, 7
*OUTPUT
1e-6, 1e-6
*TIME
1e-5
*TOVRIK
         2         0         0         0         0         0         0         0
"positions.txt"
"second.txt"
*END
