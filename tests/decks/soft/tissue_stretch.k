# A 1 mm cube of *MAT_TISSUE_DISPERSED (matrix shear modulus 0.1 MPa, bulk
# modulus 100 MPa, one family of fibres along x without dispersion, the
# exponential law with k1 = 0.1 MPa and k2 = 1) stretched along its fibres:
# three faces on symmetry planes, the face x = 1 mm pulled at a speed that
# ramps up to 1 m/s over 0.5 ms. The axial stress over the lateral one is
# 2 mu (l^2 - 1 / l) + k1 l (exp(k2 (l^2 - 1) / 2) - 1).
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
*MAT_TISSUE_DISPERSED
"tissue"
1, 1000, 1e5, 0, 0, 0, 0
0, 0, 1e8, 0, 0, 0, 0, 0
0, 1e5, 1.0, 0, 1, 0, 1, 0
0
*CURVE
"ramped velocity"
5
0.0, 0.0
5e-4, 1.0
1.0, 1.0
*SET_NODE
"right"
2
2, 3, 6, 7
*BC_MOTION
"right"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1.0, 0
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
