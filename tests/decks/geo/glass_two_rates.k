# Two 1 mm cubes of *MAT_GLASS pulled in uniaxial stress, the first at
# 0.1 m/s and the second at 0.4 m/s for 15 us. Above sig_c = 50 MPa the
# failure measure grows at (dt / t_c) (s / sig_c)^a_c, so each cube fails at
# the stress that its loading rate gives: the slower cube at the lower one.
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
*MAT_GLASS
"glass"
1, 2500, 70e9, 0.22
0, 0, 50e6, 0, 1e-5, 4
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"slow"
2
5, 6, 7, 8
*SET_NODE
"fast"
3
13, 14, 15, 16
*BC_MOTION
"slow"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 0.1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"fast"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 0.4, 0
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
0.0, 1e-07
*TIME
1.5e-05
*END
