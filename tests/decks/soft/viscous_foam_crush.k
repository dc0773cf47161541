# A 1 mm cube of *MAT_VISCOUS_FOAM (E = 10 MPa, densification strain 0.9,
# constant crush stress 1 MPa, unloading exponent 2, no viscous curve)
# crushed in uniaxial strain at 0.2 m/s to 15 % and then re-expanded. While
# crushing the axial stress is min(E e, 1 MPa) of the nominal strain e; on
# re-expansion the foam stress is scaled by (J_min / J)^2.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 4
7, 0.001, 0.001, 0.001, 4
8, 0, 0.001, 0.001, 4
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_VISCOUS_FOAM
"viscous foam"
1, 100, 1e7, 0.0, 0, 0, 0
0.9, 7, 0, 0, 0, 2.0
*CURVE
"crush, then re-expand"
5
0.0, 1.0
7.5e-4, 1.0
7.6e-4, -1.0
1.0, -1.0
*CURVE
"crush strength"
7
0.0, 1e6
1.0, 1e6
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -0.2, 0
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
0.001
*END
