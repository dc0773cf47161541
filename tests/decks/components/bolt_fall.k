# Bolt components placed by the two rows of a six-column "*TABLE" (position,
# then the direction from head to tip, here -z: the heads point up): each
# row gives a bolt of diameter 12 mm and length 40 mm (161 nodes, 87
# hexahedra), a nut (60, 15) and two washers 2 mm thick (48, 12 each) around
# plates 20 mm thick; 634 nodes and 252 hexahedra in all. Density 1000
# kg/m^3. Everything falls freely for 0.02 s under g = 10 m/s^2: 2 mm down.
# The modulus keeps the time step at about a sixtieth of the run or less,
# so the kinetic energy (taken half a step back) follows the work of gravity
# and the energy balance of energy.out stays flat.
*UNIT_SYSTEM
SI
*PART
"bolt"
1, 1
*PART
"nut"
2, 1
*PART
"washer"
3, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e5       0.3
*TABLE
"bolt positions"
5, 6
0.0, 0.0, 0.0, 0.0, 0.0, -1.0
0.1, 0.0, 0.0, 0.0, 0.0, -1.0
*COMPONENT_BOLT
"two bolts"
1, 1, 2, 3, 3, 0, 5
0.012, 0.040, 0.020, 0.002, 0.0, 0.0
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
0, 634
*OUTPUT
0.02, 0.005
*TIME
0.02
*END
