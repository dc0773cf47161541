# A hinge between a fixed and a free rigid body: the joint holds every
# translation and the rotations about y and z at the origin, so the free
# block (2 kg, eight point masses of 0.25 kg at x = +-0.05, y = +-0.05,
# z = -0.8 and -1.0 m) swings about the x axis under g = 10 m/s^2 as a
# physical pendulum: I = 2 (0.05^2 + 0.82) = 1.645 kg m^2 about the hinge,
# m g d = 2 * 10 * 0.9 = 18 N m, period 2 pi sqrt(I / (m g d)) = 1.8995 s.
# It starts hanging straight down and turning at 0.1 rad/s about the hinge
# (an amplitude of under two degrees). The fixed block is held by *BC_MOTION.
*NODE
1, -0.05, -0.05, 0.0
2, 0.05, -0.05, 0.0
3, 0.05, 0.05, 0.0
4, -0.05, 0.05, 0.0
5, -0.05, -0.05, 0.2
6, 0.05, -0.05, 0.2
7, 0.05, 0.05, 0.2
8, -0.05, 0.05, 0.2
11, -0.05, -0.05, -1.0
12, 0.05, -0.05, -1.0
13, 0.05, 0.05, -1.0
14, -0.05, 0.05, -1.0
15, -0.05, -0.05, -0.8
16, 0.05, -0.05, -0.8
17, 0.05, 0.05, -0.8
18, -0.05, 0.05, -0.8
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"support"
1, 1
*PART
"bob"
2, 1
*MAT_RIGID
1, 1000, 1e6, 0.3
*COORDINATE_SYSTEM_FIXED
"hinge"
1, 0, 0, 0, 0, 0
1, 0, 0, 0, 1, 0
*RIGID_BODY_JOINT
"hinge"
7
6, 1, 6, 2, 7, 5, 1, 0
0, 0, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0, 0
*BC_MOTION
"support"
1
6, 1, 7, 7, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*INITIAL_VELOCITY
6, 2, 0, 0, 0, 0.1, 0, 0
0, 0, 0, 0, 0, 0
*LOAD_GRAVITY
"g"
3, 1, 0, 0
*CURVE
"g"
1
0.0, 10.0
10.0, 10.0
*OUTPUT
1e-2, 1e-2, 1.0
*TIME
4.0, 0.9, 0, 1e-4
*END
