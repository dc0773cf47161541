# A 1 mm cube of *MAT_MCC compressed in uniaxial strain (sides held, top
# pushed at 0.02 m/s for 1 ms, 2 % strain). The preconsolidation pressure
# (100 MPa) stays far above the pressures reached, so the point stays on the
# critical-state side of the yield surface: once it yields its von Mises
# stress is M p with M = 1 (the elastic path rises at 2G / K = 1.5 p).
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
*MAT_MCC
"clay"
1, 2000, 0.2
1.0, 0.2, 0.02, 0.8, 1e8, 1e8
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
1, 3, 5, -0.02, 0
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
