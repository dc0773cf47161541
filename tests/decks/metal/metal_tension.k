# One steel cube (1 mm, linear hexahedron) pulled along x at 1000 1/s
# with *MAT_METAL: tabulated flow stress (curve 2), mixed hardening (30 %
# kinematic), the rate factor (1 + rate)^0.02 and adiabatic heating (90 %
# of the plastic work, heat capacity 460). Corner constraints hold the face
# x = 0 without stopping the lateral contraction; the face x = 1 mm moves at
# 1 m/s after a short ramp.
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
3, 0.0, 460.0, 45.0, 0.9, 293.0
*MAT_METAL
"tabulated steel"
1, 7850.0, 2.1e11, 0.3, 0, 3
2, 0.3, 0, 0.02, 1.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*CURVE
"flow stress"
2
0.0, 3.0e8
0.02, 3.6e8
0.05, 4.1e8
0.2, 5.0e8
1.0, 6.0e8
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
