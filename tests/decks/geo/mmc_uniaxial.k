# A 1 mm cube of *MAT_MMC compressed in uniaxial stress at 0.05 m/s for 100 us.
# The strength line passes through (sig_c / 3, sig_c): with no rate effect,
# no dilatancy and a residual strength fraction of 1 the axial stress levels
# off at sig_c = 50 MPa while the damage grows as eps_p / epsp_f.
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
*MAT_MMC
"rock"
1, 2600, 10e9
50e6, 150e6, 100e6, 0, 1.0, 0.01, 0, 0
15e9, 0, 0, 0, 0, 0, 0, 0
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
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
0.0, 5e-06
*TIME
0.0001
*END
