# Parameter ranges between parameter blocks: the three "*PARAMETER_RANGE_"
# commands are read as commands of their own (their data lines are no
# parameter definitions), and the "*PARAMETER_GLOBAL" after them defines
# its names again. A free 10 mm steel cube of rho = 7800 kg/m^3 moves at
# speed = 2 m/s: kinetic energy 0.5 * 7.8e-3 kg * (2 m/s)^2 = 1.56e-2 J.
*UNIT_SYSTEM
SI
*PARAMETER
rho = 7800.0
*PARAMETER_RANGE_CONTINUOUS
"plate thickness"
1
0.005, 0.02
*PARAMETER_RANGE_DISCRETE
"steel grade"
2
235.0, "S235"
355.0, "S355"
*PARAMETER_RANGE_BOOL
"with stiffener"
3
*PARAMETER_GLOBAL
speed = 2.0
*NODE
1, 0.0, 0.0, 0.0
2, 0.01, 0.0, 0.0
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01
6, 0.01, 0.0, 0.01
7, 0.01, 0.01, 0.01
8, 0.0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"steel"
1, %rho, 2.1e11, 0.3
*INITIAL_VELOCITY
6, 1, %speed, 0.0, 0.0
0.0, 0.0, 0.0
*OUTPUT
1.0e-5, 1.0e-6
*TIME
1.0e-5
*END
