# Two 1 mm cubes of *MAT_CONCRETE along x, the right one in a part of its
# own, dragged apart: "*BC_MOTION" moves the left end plane at a steady
# -12 m/s from the start (its nodes start at that velocity, the rest at
# rest). The concrete splits across the shared face (failure type 3 of its
# preset) and the split faces carry cohesion with the fracture energy K_c = 100 J/m^2 and
# f_t = 4 MPa (critical opening 25 um). Once split, nothing but the cohesion
# acts on the right cube. node.out and part.out write every step (about
# 0.19 us at the default step).
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0, 0.001, 0, 0
3, 0, 0.001, 0.001, 0
4, 0, 0, 0.001, 0
5, 0.001, 0, 0, 0
6, 0.001, 0.001, 0, 0
7, 0.001, 0.001, 0.001, 0
8, 0.001, 0, 0.001, 0
9, 0.002, 0, 0, 0
10, 0.002, 0.001, 0, 0
11, 0.002, 0.001, 0.001, 0
12, 0.002, 0, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
2, 2, 5, 9, 10, 6, 8, 12, 11, 7
*PART
"concrete"
1, 1
*PART
"right cube"
2, 1
*MAT_CONCRETE
"concrete"
1, 2400, 10e9
15e9, 25e9, 40e6, 1e9, 0.1, 0, 4e6, 40e6
0, 0, 0.002, 1e6, 0, 0, 0, 0
100
*SET_NODE
"left end"
2
1, 2, 3, 4
*SET_NODE
"right end"
4
9, 10, 11, 12
*INITIAL_VELOCITY
1, 2, -12.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*CURVE
"steady"
1
0.0, 1.0
1.0, 1.0
*BC_MOTION
"left end"
1
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, -12.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 5
0, 7
0, 16
*OUTPUT
4e-06, 1e-07, 0, 0
*TIME
8e-06
*END
