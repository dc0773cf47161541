# Two 1 mm cubes of *MAT_CABLE (matrix E 1 MPa, nu 0.3; Ef 1 GPa, Ef2
# 10 GPa): cube 1 pulled along x, cube 2 pushed, both at 1 m/s. The fibres
# along the principal stretches carry the pulled cube; the pushed one has
# only its soft matrix.
*UNIT_SYSTEM
SI
*NODE
1, 0.000, 0.000, 0.000, 7
2, 0.001, 0.000, 0.000, 0
3, 0.001, 0.001, 0.000, 0
4, 0.000, 0.001, 0.000, 6
5, 0.000, 0.000, 0.001, 4
6, 0.001, 0.000, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.000, 0.001, 0.001, 1
9, 0.002, 0.000, 0.000, 7
10, 0.003, 0.000, 0.000, 0
11, 0.003, 0.001, 0.000, 0
12, 0.002, 0.001, 0.000, 6
13, 0.002, 0.000, 0.001, 4
14, 0.003, 0.000, 0.001, 0
15, 0.003, 0.001, 0.001, 0
16, 0.002, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 9, 10, 11, 12, 13, 14, 15, 16
*PART
"pulled"
1, 1
*PART
"pushed"
2, 1
*MAT_CABLE
"rope"
1, 1000.0, 1e6, 0.3
1e9, 10e9
*CURVE
"pull velocity"
1
0.0, 0.0
5e-7, 1.0
1.0, 1.0
*SET_NODE
"pulled face"
2
2, 3, 6, 7
*SET_NODE
"pushed face"
3
10, 11, 14, 15
*BC_MOTION
"pulled face"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pushed face"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, -1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 2
*OUTPUT
1.0, 2.5e-07
*TIME
5e-06
*END
