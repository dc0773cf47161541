# One SPH particle (a 0.02 m cube of water, 8 g) slides at 0.5 m/s on a
# steel plate held by *BC_MOTION, under gravity 9.81 m/s^2 along -z. The
# SPH contact with friction coefficient 0.3 stops it after
# v^2 / (2 mu g) = 0.0425 m, in v / (mu g) = 0.17 s.
*UNIT_SYSTEM
SI
*NODE
1, -0.1, -0.1, -0.02
2, 0.3, -0.1, -0.02
3, 0.3, 0.1, -0.02
4, -0.1, 0.1, -0.02
5, -0.1, -0.1, 0
6, 0.3, -0.1, 0
7, 0.3, 0.1, 0
8, -0.1, 0.1, 0
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"plate"
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*PART
"water"
2, 2
*MAT_FLUID
"water"
2, 1000, 4e5, 0, 0, 0, 0
0
*GEOMETRY_BOX
"one particle"
1, 0
-0.01, -0.01, -0.0099, 0.01, 0.01, 0.0101
*SPH
6, 1, 0.3, 0.0, 0.0, 0.0, 1
2, 1, 0.02
*CURVE
"unit"
1
0.0, 1.0
1.0, 1.0
*SET_NODE
"plate"
1
1, 2, 3, 4, 5, 6, 7, 8
*BC_MOTION
"held plate"
1
1, 1, 4, 0, 0, 0, 0.0, 0.0
0, 3, 1, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*LOAD_GRAVITY
"g"
         3         3         0         0
*CURVE
"g"
3
0.0, 9.81
1.0, 9.81
*INITIAL_VELOCITY
6, 2, 0.5, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
0.01, 0.005
*TIME
0.25
*END
