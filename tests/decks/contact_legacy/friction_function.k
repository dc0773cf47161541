# Friction function of a "*CONTACT_LEGACY" interface. A steel plate
# (part 1, the master side) is held by *BC_MOTION; a steel block (10 mm
# cube, part 2, the slave side) rests on it under "*LOAD_GRAVITY" of
# g = 1000 m/s^2 along -z and slides along x at 1 m/s. The friction
# coefficient is function 9 of the contact pressure: 0.4 while the block's
# weight presses on the plate (about 78 kPa), so the block slows at
# mu g = 400 m/s^2.
*UNIT_SYSTEM
SI
*NODE
1, -0.01, -0.01, 0
2, 0.04, -0.01, 0
3, 0.04, 0.02, 0
4, -0.01, 0.02, 0
5, -0.01, -0.01, 0.005
6, 0.04, -0.01, 0.005
7, 0.04, 0.02, 0.005
8, -0.01, 0.02, 0.005
11, 0, 0, 0.005
12, 0.01, 0, 0.005
13, 0.01, 0.01, 0.005
14, 0, 0.01, 0.005
15, 0, 0, 0.015
16, 0.01, 0, 0.015
17, 0.01, 0.01, 0.015
18, 0, 0.01, 0.015
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"plate"
1, 1
*PART
"block"
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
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
"driven plate"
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
0.0, 1000.0
1.0, 1000.0
*INITIAL_VELOCITY
6, 2, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*FUNCTION
9
min(0.4, pres*1.0e-3)
*CONTACT_LEGACY
         5         6         2         6   fcn(9)       0.0       0.0       0.0
         1       0.0         0         0       0.0       0.0       0.0         0
         0         0         0
*OUTPUT
1.0, 1e-5
*TIME
0.001
*END
