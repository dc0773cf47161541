# A 1 mm cube of intact *MAT_HOEK_BROWN rock (GSI 100, D 0: uniaxial
# strength sig_ci = 100 MPa) with a dilation angle of 30 degrees up to a
# confinement of 1 MPa, compressed unconfined at 0.01 m/s for 500 us. Past
# yield the stress stays on the strength, so the strain grows as the flow
# rule says: plastic strains p1 axial and -k p1 lateral, k = (1 + sin 30) /
# (1 - sin 30) = 3, and the volume grows by (k - 1) times the axial
# shortening.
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
100e6, 10, 100, 0, 30, 1e6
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
1, 3, 5, -0.01, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 1e-05
*TIME
0.0005
*END
