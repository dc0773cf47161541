$ Three linear tetrahedra on the face 1 2 3: a face may have two elements
$ at most.
*NODE
       1             0.0             0.0             0.0
       2             1.0             0.0             0.0
       3             0.0             1.0             0.0
       4             0.0             0.0             1.0
       5             0.0             0.0            -1.0
       6             0.2             0.2             1.0
*ELEMENT_LTET
       1       1       1       2       3       4
       2       1       1       3       2       5
       3       1       1       2       3       6
*PART
"tets"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TIME
     0.001
*END
