# The glass cube of glass_cube.k with random surface flaws on all its
# faces. Flaw density rho = 1e7 /m^2 on face shares of A = 0.25 mm^2 (one
# quarter of a face per point): each draw gives a flaw with probability
# 1 - exp(-rho A) = 0.92, so all 8 points receive one; the total area is
# 6 mm^2. The points whose flaw faces the pull fail.
*INITIAL_FLAW_SURFACE_RANDOM
1
100, 0, 1e7, 1e-4, 1e-5, 1.0
*INCLUDE
glass_cube.k
