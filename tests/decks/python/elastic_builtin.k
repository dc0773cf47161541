# The bar with the built-in elastic material under a gravity that rises to
# 1000 m/s^2 over 0.2 ms (about 3 steps) and then stays: a load that came
# at once would start the central-difference steps with the acceleration a0,
# which leaves the balance an offset of -sum m a0^2 dt^2 / 8 (7.3e-5 J, 2 %
# of the work here).
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*CURVE
"g"
1
0.0, 0.0
2e-4, 1000.0
1.0, 1000.0
*END
