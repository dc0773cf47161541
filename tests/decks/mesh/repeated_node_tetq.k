$ A quadratic tetrahedron whose given mid-edge node 5 is also its corner 4.
*NODE
       1             0.0             0.0             0.0
       2             1.0             0.0             0.0
       3             0.0             1.0             0.0
       4             0.0             0.0             1.0
       5             0.5             0.0             0.0
*ELEMENT_QTET
       1       1
       1       2       3       4       5       0       0       0       0       4
*PART
"tet"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TIME
     0.001
*END
