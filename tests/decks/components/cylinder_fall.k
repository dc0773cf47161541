# Meshed cylinder components: a full cylinder along z (radius 0.1 m, length
# 0.5 m, N1 = 2, N2 = 4: 96 hexahedra, 171 nodes) and a quarter cone frustum
# along x (radii 0.1 and 0.05 m at its ends, length 0.3 m, N1 = 3, N2 = 3
# meshed as 4: 36 hexahedra), density 1000 kg/m^3. Both fall freely for
# 0.02 s under g = 10 m/s^2: 2 mm down.
# The modulus keeps the time step at about a sixtieth of the run or less,
# so the kinetic energy (taken half a step back) follows the work of gravity
# and the energy balance of energy.out stays flat.
*UNIT_SYSTEM
SI
*PART
"cylinder"
1, 1
*PART
"cone"
2, 1
*MAT_ELASTIC
"elastic"
         1    1000.0     1.0e6       0.3
*COMPONENT_CYLINDER
1, 1, 2, 4, 0, 0, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.5, 0.1, 0.0
*COMPONENT_CYLINDER
2, 2, 3, 3, 0, 2, 0
1.0, 0.0, 0.0, 1.3, 0.0, 0.0, 0.1, 0.05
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
0, 171
*OUTPUT
0.02, 0.005
*TIME
0.02
*END
