# Two 1 mm cubes of intact *MAT_HOEK_BROWN rock (GSI 100, D 0: m_b = m_i,
# s = 1, a = 0.5) in uniaxial stress, the first compressed and the second
# pulled at 0.05 m/s for 100 us. The compressed cube levels off at its
# uniaxial strength sig_ci = 100 MPa, the pulled one at the tensile strength
# sig_ci (sqrt(m_b^2 + 4) - m_b) / 2 = 9.9 MPa (m_b = 10).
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
*MAT_HOEK_BROWN
"granite"
1, 2700, 50e9, 0.25
100e6, 10, 100, 0, 0, 1e6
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
