# One copper cube (1 mm, linear hexahedron) pulled along x at 1000 1/s
# with *MAT_ZA (OFHC constants, no heating: heat capacity 0) at 300 K.
# Corner constraints hold the face x = 0 without stopping the lateral
# contraction; the face x = 1 mm moves at 1 m/s after a short ramp. The
# axial stress follows C0 + C2 sqrt(ep) exp(-(C3 - C4 ln(rate)) T).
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
3, 0.0, 0.0, 400.0, 0.0, 300.0
*MAT_ZA
"OFHC copper"
1, 8960.0, 1.2e11, 0.33, 0, 3
6.5e7, 0.0, 1.0, 0.0, 0.5, 0.0, 8.9e8, 0.0
0.0028, 0.000115, 0.0, 0.0, 1.0
*CURVE
"pull velocity"
1
0.0, 0.0
5e-6, 1.0
1.0, 1.0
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
1.0, 5e-06
*TIME
1e-04
*END
