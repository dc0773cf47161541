# Collapse of a water column in the x-y plane (the two-dimensional SPH
# module, formulation field 24): a column 2a = 0.4 m wide (x from -0.2 to
# 0.2) and 2a = 0.4 m high stands on the symmetry plane y = 0, the floor,
# and spreads to both sides as a column a wide spreads from a wall at x = 0.
# Particles 0.02 m apart (20 x 20 = 400, and 120 ghosts below the floor),
# sound speed 10 sqrt(2 g a), gravity along -y. Flow sensors across the
# floor at x = 1.5a, 2a and 2.5a take the arrival of the surge front.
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
-0.2, 0.0, 0.0, 0.2, 0.4, 0.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 24
1, 1, 0.02, 0.0, 0.0, 0.1, 0.0
*BC_SYMMETRY
2, 0, 0, 0, 0.0
*LOAD_GRAVITY
"earth"
2, 1, 0, 0
*CURVE
"g"
1
0.0, 9.81
10.0, 9.81
*SPH_SENSOR_FLOW
1, 0.3, 0.0, 0.0, 1.0, -1.0, 0.0, 0.0
*SPH_SENSOR_FLOW
2, 0.4, 0.0, 0.0, 1.0, -1.0, 0.0, 0.0
*SPH_SENSOR_FLOW
3, 0.5, 0.0, 0.0, 1.0, -1.0, 0.0, 0.0
*OUTPUT
0.05, 0.001, 0.0505
*TIME
0.26
*END
