# One steel cube (1 mm, linear hexahedron) pulled along x at 100 1/s with
# *MAT_TRIP at 300 K, above the martensite start (200 K): 80 % austenite
# (200 -> 500 MPa, k = 10) and 20 % martensite (1000 -> 1500 MPa, k = 5).
# Corner constraints hold the face x = 0 without stopping the lateral
# contraction; the face x = 1 mm moves at 0.1 m/s after a short ramp. The
# axial stress follows the mixture 0.8 s1(ep) + 0.2 s2(ep) with
# s = sqrt(ss^2 - (ss^2 - s0^2) exp(-k ep)); no martensite forms.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.001, 0.0, 0.0, 0
3, 0.001, 0.001, 0.0, 0
4, 0.0, 0.001, 0.0, 6
5, 0.0, 0.0, 0.001, 4
6, 0.001, 0.0, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.0, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*PROP_THERMAL
"austenite"
3, 0.0, 500.0, 40.0, 0.9, 300.0
*PROP_THERMAL
"martensite"
4, 0.0, 500.0, 40.0, 0.9, 300.0
*MAT_TRIP
"two-phase steel"
1, 7850.0, 2.1e11, 0.3
0.0, 1.28836737, 1.0e-8, 0.0, 4.30680742, 1.0e-8, 10.0, 0.0
0.0, 9.30685282, 1.0e-8, 0.0, 14.30685282, 1.0e-8, 5.0, 0.0
200.0, 0.0, 1.0, 1.0, 7, 0.0, 3, 4
0.2
*CURVE
"transformation curve"
7
0.0, 10.0
500.0, 0.01
*CURVE
"pull velocity"
1
0.0, 0.0
5e-6, 0.1
1.0, 0.1
*SET_NODE
"pulled face"
2
2, 3, 6, 7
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
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0, 5e-05
*TIME
1e-03
*END
