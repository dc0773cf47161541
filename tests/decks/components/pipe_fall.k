# Pipe components, density 1000 kg/m^3: a closed tube along z of radii 0.05
# and 0.1 m (given in reverse order), length 0.2 m, N1 = N2 = 4, N3 = 1 (40
# nodes, 16 hexahedra: a square ring of 2 (0.1^2 - 0.05^2) m^2, 3 kg); a
# solid rod along x of radius 0.1 m, length 0.2 m, N1 = 1, N2 = 4, N3 = 2 (18
# nodes, 4 prisms around the axis and 4 hexahedra: 4 kg); and a 90-degree
# sector of a tube along y, radii 0.05 and 0.1 m, 0.2 m long, N2 = 8 (a
# quarter of the ring: close to 1.178 kg). All fall freely for 0.02 s
# under g = 10 m/s^2: 2 mm down.
# The modulus keeps the time step at about a sixtieth of the run or less,
# so the kinetic energy (taken half a step back) follows the work of gravity
# and the energy balance of energy.out stays flat.
*UNIT_SYSTEM
SI
*PART
"tube"
1, 1
*PART
"rod"
2, 1
*PART
"sector"
3, 1
*MAT_ELASTIC
"elastic"
         1    1000.0     1.0e6       0.3
*COMPONENT_PIPE
1, 1, 4, 4, 1, 0, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.2, 0.1, 0.05
*COMPONENT_PIPE
2, 2, 1, 4, 2, 0, 0
1.0, 0.0, 0.0, 1.2, 0.0, 0.0, 0.0, 0.1
*COMPONENT_PIPE
3, 3, 2, 8, 2, 0, 90
0.0, 1.0, 0.0, 0.0, 1.2, 0.0, 0.05, 0.1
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
0, 41
*OUTPUT
0.02, 0.005
*TIME
0.02
*END
