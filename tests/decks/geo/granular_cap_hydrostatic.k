# A 1 mm cube of *MAT_GRANULAR_CAP compressed equally in x, y and z at
# 0.2 m/s for 100 us. The cap hardens with the plastic compaction eps_c:
# the pressure stays on the crush curve S_c = 10 MPa + 2 GPa eps_c, and with
# eps_c = c - p / K that gives p = (10 MPa + 2 GPa c) / (1 + 2 GPa / K), c
# the volumetric compression.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 5
3, 0.001, 0.001, 0, 3
4, 0, 0.001, 0, 6
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 2
7, 0.001, 0.001, 0.001, 0
8, 0, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_GRANULAR_CAP
"soil"
1, 1800, 3e9, 0.25
1, 0, 0.5, 0.8, 0, 0, 0
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*CURVE
"crush pressure"
1
0.0, 10e6
1.0, 2010e6
*SET_NODE
"x face"
2
2, 3, 6, 7
*SET_NODE
"y face"
3
3, 4, 7, 8
*SET_NODE
"z face"
4
5, 6, 7, 8
*BC_MOTION
"x face"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 5, -0.2, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"y face"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 2, 5, -0.2, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"z face"
4
1, 4, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -0.2, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-06
*TIME
0.0001
*END
