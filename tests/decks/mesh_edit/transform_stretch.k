# A unit cube of 2 x 2 x 2 elements (box component, nodes 1-27, node 1 at
# the origin, node 27 at (1, 1, 1)), density 1000 kg/m^3. Two cartesian mesh
# transforms, listed in reverse order of their IDs: ID 1 shifts every node
# by 1 m along x (a tabulated curve, its value at 0), ID 2 stretches x by
# 1.1 (u = 0.1 x). Applied in ascending ID the cube spans x = 1.1 .. 2.2
# (the reverse order would give 1.0 .. 2.1): volume 1.1 m^3, mass 1100 kg.
# It then falls freely for 0.02 s under g = 10 m/s^2; the modulus of 4e8 Pa
# keeps the default step at a thirtieth of the fall, so the kinetic energy
# of the half step stays within 5 % of the work of gravity.
*UNIT_SYSTEM
SI
*PART
"cube"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     4.0e8       0.3
*COMPONENT_BOX
"cube"
         1         1         2         2         2         0         0
       1.0       1.0       1.0       0.0       0.0       0.0
*TRANSFORM_MESH_CARTESIAN
"stretch"
2, 100, 0, 0, 5, 0, 0
*TRANSFORM_MESH_CARTESIAN
"shift"
1, 100, 0, 0, 6, 0, 0
*FUNCTION
"stretch"
5
0.1*x
*CURVE
"shift"
6
0.0, 1.0
1.0, 1.0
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
0.02, 0.001
*TIME
0.02
*END
