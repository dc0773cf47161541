# A water box [0, 1]^3 (part 1, 1000 particles 0.1 m apart) spins about the
# axis through (0.5, 0.5, 0) along z at 2 rad/s and drifts at 3 m/s along x:
# v = (3, 0, 0) + (0, 0, 2) x (p - (0.5, 0.5, 0)). A second command gives
# the particles of geometry 2 (the half x > 0.5) the vertical velocity
# vz = 10 z + x from a function of the position, vx and vy by the formula.
*UNIT_SYSTEM
SI
*MAT_FLUID
"water"
1, 1000, 2.2e9, 0, 0, 0, 0
0
*PART
"water"
1, 1
*GEOMETRY_BOX
"water volume"
1, 0
0.0, 0.0, 0.0, 1.0, 1.0, 1.0
*GEOMETRY_BOX
"upper half in x"
2, 0
0.5, -1.0, -1.0, 2.0, 2.0, 2.0
*FUNCTION
"vertical velocity"
7
10.0*z+x
*INITIAL_VELOCITY
6, 1, 3.0, 0.0, 0.0, 0.0, 0.0, 2.0
0.5, 0.5, 0.0, 0.0, 0.0, 0.0, 0
*INITIAL_VELOCITY
9, 2, 1.0, 0.0, fcn(7), 0.0, 0.0, 0.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 0
1, 1, 0.1
*END
