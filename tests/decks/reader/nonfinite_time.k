$ Infinity minus infinity is not a number: no termination time.
*INCLUDE
../setup/cube_mesh.k
*PART
"cube"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TIME
[1e308*10-1e308*10]
*END
