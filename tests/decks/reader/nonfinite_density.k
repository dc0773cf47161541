$ An expression whose value overflows to infinity is no density.
*INCLUDE
../setup/cube_mesh.k
*PART
"cube"
         1         1
*MAT_ELASTIC
"steel"
1, [1e308*10], 2.1e11, 0.3
*TIME
     0.001
*END
