# Two 1 mm cubes of *MAT_CONCRETE_2018 in uniaxial stress: the first is compressed, the
# second pulled, each at 0.05 m/s for 100 us. Without rate effects, dilatancy
# or damage worth speaking of (epsf_c and epsf_t large) the strength line
# through p_s with slope eta gives f_c = 40 MPa on the compressive meridian
# and f_t = 4 MPa on the tensile one: the axial stresses level off there.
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
9, 0.002, 0, 0, 7
10, 0.003, 0, 0, 5
11, 0.003, 0.001, 0, 3
12, 0.002, 0.001, 0, 6
13, 0.002, 0, 0.001, 4
14, 0.003, 0, 0.001, 2
15, 0.003, 0.001, 0.001, 0
16, 0.002, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 1, 9, 10, 11, 12, 13, 14, 15, 16
*PART
1, 1
*MAT_CONCRETE_2018
"concrete"
1, 2400, 10e9
15e9, 25e9, 40e6, 1e9, 0.1, 0, 4e6, 40e6
0, 0, 1e6, 1e6, 0, 0, 0, 0
0
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"pushed"
2
5, 6, 7, 8
*SET_NODE
"pulled"
3
13, 14, 15, 16
*BC_MOTION
"pushed"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -0.05, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 0.05, 0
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
0.0, 5e-06
*TIME
0.0001
*END
