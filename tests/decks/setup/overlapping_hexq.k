$ Quadratic hexahedra 1 and 2 of part 1 lie on the same eight corners, the
$ second turned upside down; set-up generates their further nodes.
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
       1       2       3       4       5       6       7       8       0       0
       0       0       0       0       0       0       0       0       0       0
       0       0       0       0       0       0       0
       2       1
       8       7       6       5       4       3       2       1       0       0
       0       0       0       0       0       0       0       0       0       0
       0       0       0       0       0       0       0
*PART
         1         1
*MAT_ELASTIC
         1    7850.0    2.1e11       0.3
*TIME
     0.001
*END
