# A 1 mm cube of *MAT_HJC_CONCRETE compressed equally in x, y and z (each far
# face pushed at 0.5 m/s for 100 us, about 14 % volumetric compression). The
# pressure follows the elastic line pc / uc * mu up to the crushing point
# (16 MPa at mu = 0.001), stays between pc and pl while the pores crush, and
# once fully compacted (mu_p = ul = 0.1) rises as K1 (mu - ul).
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
*MAT_HJC_CONCRETE
"concrete"
1, 2440, 14.86e9
0.79, 1.6, 0.61, 0, 48e6, 4e6, 1, 0.01
7, 16e6, 0.001, 800e6, 0.1, 0.04, 1, 85e9
0, 0, 0, 0
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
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
1, 1, 5, -0.5, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"y face"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 2, 5, -0.5, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"z face"
4
1, 4, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -0.5, 0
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
