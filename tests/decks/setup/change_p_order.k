$ The linear hexahedron of part 1 becomes quadratic.
*INCLUDE
cube_mesh.k
*CHANGE_P-ORDER
"raise"
         6         1         2         0
*PART
         1         1
*MAT_ELASTIC
         1    7850.0    2.1e11       0.3
*TIME
     0.001
*END
