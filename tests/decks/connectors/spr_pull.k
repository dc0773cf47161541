# An SPR connector pulled open: a fixed rigid base and a rigid block of
# 1000 kg (z from 0.2 to 0.3 m) leaving it at 1 m/s are joined by a rivet at
# the origin along z (Fn = 100 N, dn = 10 mm, xin = 0.3). The opening grows
# at 1 m/s almost unchanged by the rivet; the damage is the opening over dn,
# the normal force peaks at 100 N at 3 mm and falls to 0 at 10 mm, and the
# rivet then carries nothing.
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
2, 2
*MAT_RIGID
1, 1000, 1e6, 0.3
*COORDINATE_SYSTEM_FIXED
"damper axis"
1, 0, 0, 0, 0, 0
0, 0, 1, 1, 0, 0
*MAT_RIGID
2, 1e6, 1e9, 0.3
*CONNECTOR_SPR
"rivet"
3, 1, 2, 1
0.1, 0.25, 1e-3, 100.0, 50.0, 0.01, 0.02, 0.3
0.4, 1.0, 1.0, 1.0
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
6, 2, 0, 0, 1.0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
2e-4, 2e-4, 5e-3
*TIME
0.012, 0.9, 0, 1e-5
*END
