$ The plane x + y = 0.5 (normal 1, 1, 0) inside a block that doubles x: its
$ image is 0.5 x + y = 0.5 through (1, 0, 0), whose normal points along
$ (1, 2, 0). Four nodes of the unit cube lie on or behind it (six would lie
$ behind a plane with the normal (2, 1, 0)).
*INCLUDE
../setup/cube_mesh.k
*PART
"cube"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TRANSFORM
stretch
2, 1, 1, 0, 0, 0, 0, 0

*GEOMETRY_PLANE
1, 0
0.5, 0, 0, 1, 1, 0

*TRANSFORM_END
1
*TIME
     0.001
*END
