# A copper hexahedron at rest whose first integration point starts with a
# shear stress of 5 MPa, a strain, history values and an internal energy of
# 0.25 J ("*INITIAL_STATE"); the tetrahedron on top starts as usual.
*NODE
101, 0, 0, 0
102, 0.01, 0, 0
103, 0.01, 0.01, 0
104, 0, 0.01, 0
105, 0, 0, 0.01
106, 0.01, 0, 0.01
107, 0.01, 0.01, 0.01
108, 0, 0.01, 0.01
109, 0.005, 0.005, 0.02
*ELEMENT_SOLID
10, 1, 101, 102, 103, 104, 105, 106, 107, 108
20, 2, 105, 106, 107, 109
*PART
1, 1
2, 1
*MAT_JC
1, 8960.0, 124.0e9, 0.34
90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0
383.0, 0.9
*INITIAL_STATE
10, 2, 1, 2, 0.125e-6, 0
1.0, 0.0, 0.0
0.0, 1.0, 0.0
0.0, 0.0, 1.0
0.0, 0.0, 0.0, 5.0e6, 0.0, 0.0
0.0, 0.0, 0.0, 1.0e-4, 0.0, 0.0
0.0, 0.0, 300.0, 0.0, 0.0, 0.0, 0.0, 0.0
0, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0.25
*OUTPUT
1e-6, 2.5e-7
*OUTPUT_ELEMENT
4, 10
*TIME
2e-6
*END
