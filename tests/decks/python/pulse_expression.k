# The bar (built-in elastic) under a gravity pulse written as an expression.
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*FUNCTION
"pulse"
1
1000.0*sinr(3.14159265358979*t/0.002)*H(0.002-t)
*END
