# The bar with the built-in elastic material under a constant gravity of
# 1000 m/s^2.
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*CURVE
"g"
1
0.0, 1000.0
1.0, 1000.0
*END
