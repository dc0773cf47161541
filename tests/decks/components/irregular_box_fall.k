# An irregular box component: a parallelepiped sheared by 0.5 m in x over its
# 1 m depth in y (base 1 x 1 m, height 1 m, volume 1 m^3, 1000 kg), meshed
# with 2 x 2 x 2 elements. The mid-edge point given for node 9 lies at its
# edge's midpoint, so the twenty-node map gives the same mesh as the
# trilinear one. It falls freely for 0.02 s under g = 10 m/s^2: 2 mm down.
# The modulus keeps the time step at about a sixtieth of the run or less,
# so the kinetic energy (taken half a step back) follows the work of gravity
# and the energy balance of energy.out stays flat.
*UNIT_SYSTEM
SI
*PART
"sheared"
1, 1
*MAT_ELASTIC
"elastic"
         1    1000.0     1.0e9       0.3
*COMPONENT_BOX_IRREGULAR
3, 1, 2, 2, 2, 0, 0
0.0, 0.0, 0.0, 1.0, 0.0, 0.0
1.5, 1.0, 0.0, 0.5, 1.0, 0.0, 0
0.0, 0.0, 1.0, 1.0, 0.0, 1.0
1.5, 1.0, 1.0, 0.5, 1.0, 1.0
9, 0.5, 0.0, 0.0, 0, 0.0, 0.0, 0.0
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*OUTPUT_NODE
0, 1
0, 27
*OUTPUT
0.02, 0.005
*TIME
0.02
*END
