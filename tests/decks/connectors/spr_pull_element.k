# spr_pull.k with the two blocks touching at z = 0 and a search cylinder too
# thin to hold four nodes: each side is carried by its element (the natural
# point at the element centre, weights 1/8). The rivet follows the same law.
*NODE
1, -0.05, -0.05, -0.1
2, 0.05, -0.05, -0.1
3, 0.05, 0.05, -0.1
4, -0.05, 0.05, -0.1
5, -0.05, -0.05, 0.0
6, 0.05, -0.05, 0.0
7, 0.05, 0.05, 0.0
8, -0.05, 0.05, 0.0
11, -0.05, -0.05, 0.0
12, 0.05, -0.05, 0.0
13, 0.05, 0.05, 0.0
14, -0.05, 0.05, 0.0
15, -0.05, -0.05, 0.1
16, 0.05, -0.05, 0.1
17, 0.05, 0.05, 0.1
18, -0.05, 0.05, 0.1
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
0.01, 0.05, 1e-3, 100.0, 50.0, 0.01, 0.02, 0.3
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
