# One quadratic hexahedron (27 nodes, 27 integration points) of elastic
# steel given by its corners; three result states.
*NODE
       1             0.0             0.0             0.0
       2             1.0             0.0             0.0
       3             1.0             1.0             0.0
       4             0.0             1.0             0.0
       5             0.0             0.0             1.0
       6             1.0             0.0             1.0
       7             1.0             1.0             1.0
       8             0.0             1.0             1.0
*ELEMENT_QHEX
       1       1
       1       2       3       4       5       6       7       8
*PART
"block"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*OUTPUT
0.0005, 0.0005
*TIME
     0.001
*END
