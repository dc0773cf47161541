$ A water column in a tank: the two-line *SPH_DOMAIN builds the walls.
*UNIT_SYSTEM
SI
*MAT_FLUID
"water"
1, 1000.0, 2.0e6
*PART
"water"
1, 1
*GEOMETRY_BOX
"column"
1
0, 0, 0, 0.2, 0.4, 0.1
*SPH
0, 0
1, 1, 0.02
*SPH_DOMAIN
0, 0, 0, 0.8, 1.0, 0.1
1, 1, 1, 1, 1, 1
*CURVE
"g"
1
0.0, 9.81
10.0, 9.81
*LOAD_GRAVITY
"gravity"
2, 1
*OUTPUT
0.05, 0.005
*TIME
0.3
*END
