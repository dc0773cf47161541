# Two 1 mm cubes of *MAT_FABRIC (matrix E 100 MPa, nu 0.3; one fibre
# family along x filling half the volume, 50 GPa, locking strain 0.2 %,
# damaged from 1 % to 2 % log strain, erosion at 2 %): cube 1 pulled along
# x at 5 m/s, cube 2 pushed. The fibres carry the pulled cube until they
# fail and it erodes; the pushed cube has only its matrix.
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
*MAT_FABRIC
"fabric"
1, 800.0, 1e8, 0.3, 0, 0, 0
50e9, 0.002, 0.01, 0.02, 0.02, 50e6, 0, 0
0.0, 0, 0, 0, 0.5, 0, 0, 0
0.0, 0.0, 0.0, 0.0, 0.0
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
1, 1, 1, 5, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pushed face"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, -5, 0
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
6e-06
*END
