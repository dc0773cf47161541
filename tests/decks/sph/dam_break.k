# Collapse of a water column a = 0.2 m wide and 2a = 0.4 m high against the
# back wall x = 0 of a channel 1 m long, in a slab 0.04 m thick between two
# walls: particles 0.02 m apart (10 x 2 x 20 = 400), Classic formulation,
# sound speed 10 sqrt(2 g a). A state file every 0.0101 s (a tenth of
# sqrt(a / 2g)) follows the surge front along the floor.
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
"water column"
1, 0
0.0, 0.0, 0.0, 0.2, 0.04, 0.4
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1
1, 1, 0.02, 0.0, 0.0, 0.1, 0.0
*SPH_DOMAIN
0.0, 0.0, 0.0, 1.0, 0.04, 0.0
1, 1, 1, 1, 1, 0
*LOAD_GRAVITY
"earth"
3, 1, 0, 0
*CURVE
"g"
1
0.0, 9.81
10.0, 9.81
*OUTPUT
0.1, 0.001, 0.0101
*TIME
0.31
*END
