# A free linear hexahedron of elastic steel (7.85 g) under gravity along -z,
# with 7.85 g of added mass shared by its nodes: added mass takes part in
# the accelerations only, so the block falls at g/2 from the first step on.
# History rows every step, a restart dump every 3 us; 10 us in all.
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*ADD_MASS
"ballast"
1, 100, 0, 7.85e-3, 0
*CURVE
7
0, 9.81
1, 9.81
*LOAD_GRAVITY
3, 7, 0, 0
*OUTPUT_NODE
0, 1
*OUTPUT
1e-6, 2.5e-7, 3e-6
*TIME
10e-6
*END
