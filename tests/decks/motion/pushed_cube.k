# A steel cube (1 mm) carried by prescribed motion at all eight nodes: the x
# velocity ramps from 0 to 20 m/s in 2 us and then stays. The cube does not
# deform, so the work of the prescribed motion is exactly the kinetic energy
# it gives the cube, 0.5 m v^2 = 1.57e-3 J at 20 m/s, and the energy balance
# of energy.out stays at 0.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.001, 0.0, 0.0
3, 0.001, 0.001, 0.0
4, 0.0, 0.001, 0.0
5, 0.0, 0.0, 0.001
6, 0.001, 0.0, 0.001
7, 0.001, 0.001, 0.001
8, 0.0, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*CURVE
"push velocity"
1
0.0, 0.0
2e-6, 20.0
1.0, 20.0
*SET_NODE
"all nodes"
1
1, 2, 3, 4, 5, 6, 7, 8
*BC_MOTION
"carried cube"
1
1, 1, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT
1.0, 2e-07
*TIME
5e-06
*END
