# A 1 mm cube of *MAT_BERGSTROM_BOYCE with network A only (mu = 1 MPa,
# locking stretch 5, bulk modulus 1 GPa, no softening, no network B)
# stretched in uniaxial tension as the Mooney-Rivlin block. The axial stress
# over the lateral one is the eight-chain law
# mu L^-1(l_ch / 5) / (l_ch L^-1(1 / 5)) (l^2 - 1 / l), l_ch^2 = (l^2 + 2 / l) / 3.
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
*MAT_BERGSTROM_BOYCE
"elastomer"
1, 1000, 1e9, 0, 0, 0, 0
1e6, 5.0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0
*CURVE
"ramped velocity"
5
0.0, 0.0
5e-4, 1.0
1.0, 1.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 1.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-05
*TIME
0.00125
*END
