$ A quadratic tetrahedron given by its corners, one of them numbered just
$ below the largest integer: its six mid-edge nodes take the IDs above.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 1.0, 0.0, 0.0
3, 0.0, 1.0, 0.0
2147483000, 0.0, 0.0, 1.0
*ELEMENT_QTET
       1       1
1, 2, 3, 2147483000, 0, 0, 0, 0, 0, 0
*PART
"tet"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TIME
    1.0e-6
*END
