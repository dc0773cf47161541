# A linear hexahedron (part 1) with a linear tetrahedron (part 2) on its top
# face, copper, pulled apart by their initial velocities. A restart
# dump at 3 us exports every part as a new model ("*OUTPUT_STATE").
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
*INITIAL_VELOCITY
6, 2, 0, 0, 20, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
1e-6, 2.5e-7, 3e-6
*OUTPUT_STATE
100, 0
*OUTPUT_NODE
0, 109
*OUTPUT_ELEMENT
4, 20
*OUTPUT_ELEMENT
4, 10
*TIME
1e-5
*END
