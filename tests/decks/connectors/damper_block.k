# A damper slows a block as a viscous dashpot: a fixed rigid block (z from
# -0.3 to -0.2 m) and a free rigid block of 1 kg (z from 0.2 to 0.3 m) are
# joined by a damper at the origin along z. Its normal force is the constant
# 1 N of curve 1 times the rate factor of curve 4 (10 per m/s) while the
# compression grows: F = c v with c = 10 N s/m. The free block starts towards
# the fixed one at 0.5 m/s and slows as v = 0.5 exp(-10 t).
*NODE
1, -0.05, -0.05, -0.3
2, 0.05, -0.05, -0.3
3, 0.05, 0.05, -0.3
4, -0.05, 0.05, -0.3
5, -0.05, -0.05, -0.2
6, 0.05, -0.05, -0.2
7, 0.05, 0.05, -0.2
8, -0.05, 0.05, -0.2
11, -0.05, -0.05, 0.2
12, 0.05, -0.05, 0.2
13, 0.05, 0.05, 0.2
14, -0.05, 0.05, 0.2
15, -0.05, -0.05, 0.3
16, 0.05, -0.05, 0.3
17, 0.05, 0.05, 0.3
18, -0.05, 0.05, 0.3
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"base"
1, 1
*PART
"block"
2, 1
*MAT_RIGID
1, 1000, 1e6, 0.3
*COORDINATE_SYSTEM_FIXED
"damper axis"
1, 0, 0, 0, 0, 0
0, 0, 1, 1, 0, 0
*CONNECTOR_DAMPER
"dashpot"
5
1, 2, 1, 0.1, 0.25, 1e-3, 0, 0, 0
1, 0, 0, 4
*CURVE
"force"
1
0.0, 1.0
1.0, 1.0
*CURVE
"rate factor"
4
0.0, 0.0
10.0, 100.0
*BC_MOTION
"base"
1
6, 1, 7, 7, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*INITIAL_VELOCITY
6, 2, 0, 0, -0.5, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
1e-2, 1e-2, 0.1
*TIME
0.3, 0.9, 0, 1e-4
*END
