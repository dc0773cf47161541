# A ceramic block strikes a rigid wall in the x-y plane (the two-dimensional
# SPH module, formulation field 24): a block 3 mm wide and 10 mm long of
# *MAT_JH_CERAMIC flies along -y at 400 m/s onto the symmetry plane y = 0,
# which mirrors it as a wall (its ghost particles stand below the plane).
# The impact stress, rho c v = 15 GPa, passes the Hugoniot elastic limit
# (14.6 GPa): the impact end is crushed and the block keeps little of its
# kinetic energy. Particles 0.5 mm apart (6 x 20 = 120).
*UNIT_SYSTEM
SI
*PART
"block"
1, 1
*MAT_JH_CERAMIC
"ceramic"
1, 3215, 183e9
0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8
14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0
0, 0
*GEOMETRY_BOX
"block"
1, 0
-0.0015, 0.0, 0.0, 0.0015, 0.010, 0.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 24
1, 1, 0.0005, 0.0, 0.0, 1.0, 1.0
*BC_SYMMETRY
2, 0, 0, 0, 0.0
*INITIAL_VELOCITY
6, 1, 0.0, -400.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*OUTPUT
0.5e-6, 0.1e-6, 0.0
*TIME
4e-6
*END
