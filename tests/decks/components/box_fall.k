# A box component of 2 x 3 x 4 elements (0.2 x 0.3 x 0.4 m, corners given
# in reverse order, density 1000 kg/m^3: 24 kg) beside a hand-meshed cube of
# node IDs 1-8 and element ID 5. The box's nodes continue from ID 9 (node 9
# at the smaller corner, node 68 at the larger) and its elements from ID 6.
# Both fall freely under "*LOAD_GRAVITY" with g = 10 m/s^2: after 0.02 s
# every node has moved 2 mm down.
# The modulus keeps the time step at about a sixtieth of the run or less,
# so the kinetic energy (taken half a step back) follows the work of gravity
# and the energy balance of energy.out stays flat.
*UNIT_SYSTEM
SI
*NODE
1, 1.0, 0.0, 0.0
2, 1.1, 0.0, 0.0
3, 1.1, 0.1, 0.0
4, 1.0, 0.1, 0.0
5, 1.0, 0.0, 0.1
6, 1.1, 0.0, 0.1
7, 1.1, 0.1, 0.1
8, 1.0, 0.1, 0.1
*ELEMENT_SOLID
5, 2, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"box"
1, 1
*PART
"cube"
2, 1
*MAT_ELASTIC
"elastic"
         1    1000.0     1.0e8       0.3
*COMPONENT_BOX
"generated box"
         7         1         2         3         4         0         0
       0.2       0.3       0.4       0.0       0.0       0.0
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*OUTPUT_NODE
0, 9
0, 68
*OUTPUT
0.02, 0.005
*TIME
0.02
*END
