# A steel block (10 mm cube, part 2) resting on a held steel plate (part 1)
# under "*LOAD_GRAVITY" of g = 1000 m/s^2 through a "*CONTACT"; a restart
# dump at 0.5 ms exports both parts with the contact state.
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
*CONTACT
"friction"
        7
         6         1         6         2       0.2
0, 1e-9
*OUTPUT
1.0, 1e-5, 0.5e-3
0, 0, 0, 0, 2
*OUTPUT_STATE
100, 0
*TIME
0.001
*END
