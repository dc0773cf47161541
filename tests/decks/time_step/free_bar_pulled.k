# A free steel bar of 6 x 1 x 1 linear hexahedra (1 mm cubes, nu 0.3), its
# end faces pulled apart at 2 m/s, over 10^4 steps at the default step
# factor. A bar one element thick: its lumped corner masses are small
# against the element stiffness, and the step its size alone gave grew the
# energy from 1.6e-5 J to 409 J within 3 us. The free vibration keeps its
# energy and shares it equally between elastic and kinetic on average.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0.001, 0, 0, 0
3, 0.002, 0, 0, 0
4, 0.003, 0, 0, 0
5, 0.004, 0, 0, 0
6, 0.005, 0, 0, 0
7, 0.006, 0, 0, 0
8, 0, 0.001, 0, 0
9, 0.001, 0.001, 0, 0
10, 0.002, 0.001, 0, 0
11, 0.003, 0.001, 0, 0
12, 0.004, 0.001, 0, 0
13, 0.005, 0.001, 0, 0
14, 0.006, 0.001, 0, 0
15, 0, 0, 0.001, 0
16, 0.001, 0, 0.001, 0
17, 0.002, 0, 0.001, 0
18, 0.003, 0, 0.001, 0
19, 0.004, 0, 0.001, 0
20, 0.005, 0, 0.001, 0
21, 0.006, 0, 0.001, 0
22, 0, 0.001, 0.001, 0
23, 0.001, 0.001, 0.001, 0
24, 0.002, 0.001, 0.001, 0
25, 0.003, 0.001, 0.001, 0
26, 0.004, 0.001, 0.001, 0
27, 0.005, 0.001, 0.001, 0
28, 0.006, 0.001, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 2, 9, 8, 15, 16, 23, 22
2, 1, 2, 3, 10, 9, 16, 17, 24, 23
3, 1, 3, 4, 11, 10, 17, 18, 25, 24
4, 1, 4, 5, 12, 11, 18, 19, 26, 25
5, 1, 5, 6, 13, 12, 19, 20, 27, 26
6, 1, 6, 7, 14, 13, 20, 21, 28, 27
*PART
"p"
1, 1
*MAT_ELASTIC
"el"
1, 7850, 2.1e11, 0.3
*SET_NODE
"end 2"
2
1, 15, 8, 22
*INITIAL_VELOCITY
1, 2, -2.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*SET_NODE
"end 3"
3
7, 21, 14, 28
*INITIAL_VELOCITY
1, 3, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*OUTPUT
0.0, 1.25e-05
*TIME
1.25e-3
*END
