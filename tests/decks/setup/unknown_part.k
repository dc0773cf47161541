$ The hexahedron names part 2, which does not exist.
*INCLUDE
cube_mesh_part2.k
*PART
         1         1
*MAT_ELASTIC
         1    7850.0    2.1e11       0.3
*END
