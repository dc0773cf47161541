# One linear hexahedron of elastic steel (10 mm cube centred on the origin)
# with every node driven. Until 100 us it is stretched along x at 50 /s
# with y and z held (uniaxial strain: sigma_xx = (lambda + 2 mu) e and
# sigma_yy = sigma_zz = lambda e at the log strain e = 5e-3); from then on
# it turns rigidly about z at 100 rad/s, so at 3.1 ms it has turned 0.3 rad
# and its stress is the stretched state turned with it: element.out, which
# writes the stress in the element's own turning frame, keeps the stretched
# state unchanged.
*NODE
1, -0.005, -0.005, -0.005
2, 0.005, -0.005, -0.005
3, 0.005, 0.005, -0.005
4, -0.005, 0.005, -0.005
5, -0.005, -0.005, 0.005
6, 0.005, -0.005, 0.005
7, 0.005, 0.005, 0.005
8, -0.005, 0.005, 0.005
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*FUNCTION
1
50*x
*CURVE
2
0, 1
1, 1
*SET_NODE
1
1, 2, 3, 4, 5, 6, 7, 8
*BC_MOTION
"stretch"
1, 1, 5, 0, 0, 0, 0.0, 1e-4
1, 1, 1, 1.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"spin"
1, 1, 7, 0, 0, 0, 1e-4, 0.0
1, 6, 2, 100.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT_NODE
0, 1
0, 2
*OUTPUT
0.0, 1e-04
*TIME
3.1e-03
*END
