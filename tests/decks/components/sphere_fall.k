# Sphere components, density 1000 kg/m^3: a complete solid ball of radius
# 0.1 m with N = 4 (448 hexahedra, 517 nodes; 4.19 kg for the true sphere);
# a complete hollow ball of radii 0.05 and 0.1 m, N = 4 (96 hexahedra, 196
# nodes; 3.67 kg); and a 90-degree sector of a solid ball of radius 0.1 m,
# N = 4 (n = 2), Nc = 2 (80 elements, 24 of them prisms at the axis; a
# quarter of the ball: 1.05 kg). All fall freely for 0.02 s under g = 10
# m/s^2: 2 mm down. The centres lie off the axes, so that the centres of
# gravity in the report carry no round-off about zero.
# The modulus keeps the time step at about a sixtieth of the run or less,
# so the kinetic energy (taken half a step back) follows the work of gravity
# and the energy balance of energy.out stays flat.
*UNIT_SYSTEM
SI
*PART
"ball"
1, 1
*PART
"shell"
2, 1
*PART
"sector"
3, 1
*MAT_ELASTIC
"elastic"
         1    1000.0     1.0e6       0.3
*COMPONENT_SPHERE
1, 1, 4, 0, 0, 0, 0
0.2, 0.3, 0.4, 0.1, 0.0
*COMPONENT_SPHERE
2, 2, 4, 0, 0, 0, 0
0.5, 0.3, 0.4, 0.1, 0.05
*COMPONENT_SPHERE
3, 3, 4, 2, 0, 90, 0
1.0, 0.3, 0.4, 0.1, 0.0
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
0, 518
*OUTPUT
0.02, 0.005
*TIME
0.02
*END
