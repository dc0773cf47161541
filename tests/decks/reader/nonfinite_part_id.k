$ 2 to the power 1024 overflows: no part ID.
*INCLUDE
../setup/cube_mesh.k
*PART
"cube"
[2^1024], 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TIME
     0.001
*END
