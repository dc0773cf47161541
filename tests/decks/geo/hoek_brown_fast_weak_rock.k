# A 1 mm cube of weak *MAT_HOEK_BROWN rock (GSI 50, D 0: m_b = 1.68,
# s = 0.0039, a = 0.506, uniaxial strength about 6 MPa) without dilation at
# small confinement, compressed unconfined at 0.05 m/s for 100 us. The
# lateral stresses ring around zero, where the criterion is steep and the
# trial states reach into tension; every point stays on or inside the
# criterion.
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
*MAT_HOEK_BROWN
"granite"
1, 2700, 50e9, 0.25
100e6, 10, 50, 0, 0, 1e6
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"pushed"
2
5, 6, 7, 8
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
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 1e-06
*TIME
0.0001
*END
