# A 1 mm cube of *MAT_GRANULAR_CAP compressed in uniaxial stress at 0.05 m/s
# for 100 us. Below the cap (p < xi S_c = 5 MPa) the shear strength is the
# cohesion c = 2 MPa (curve 2) plus eta S_c p / (xi S_c) = 1.6 p; with
# p = s / 3 the axial stress levels off at s = 2 MPa / (1 - 1.6 / 3).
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
1, 2, 0.5, 0.8, 0, 0, 0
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
*CURVE
"cohesion"
2
0.0, 2e6
1.0, 2e6
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -0.05, 0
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
