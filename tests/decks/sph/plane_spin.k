# A water block in the x-y plane (the two-dimensional SPH module,
# formulation field 24): x from 0 to 0.4, y from 0 to 0.2, particles 0.02 m
# apart (20 x 10 = 200 of 0.4 kg, 80 kg), standing on the symmetry plane
# y = 0 with its 120 ghosts below it. It starts moving at 2 m/s along x and
# turning at 1 rad/s about its centre (0.2, 0.1): v = (2 - (y - 0.1),
# x - 0.2). No gravity: the kinetic energy it starts with is the energy the
# balance keeps.
*UNIT_SYSTEM
SI
*PART
"water"
1, 1
*MAT_FLUID
"water"
1, 1000, 3.92e5, 0, -100, 0, 0
0
*GEOMETRY_BOX
"water block"
1, 0
0.0, 0.0, 0.0, 0.4, 0.2, 0.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 24
1, 1, 0.02, 0.0, 0.0, 0.1, 0.0
*BC_SYMMETRY
2, 0, 0, 0, 0.0
*INITIAL_VELOCITY
6, 1, 2.0, 0.0, 0.0, 0.0, 0.0, 1.0
0.2, 0.1, 0.0, 0.0, 0.0, 0.0, 0
*OUTPUT
0.01, 0.0005, 1.0
*TIME
0.01
*END
