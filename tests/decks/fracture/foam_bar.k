# A bar of three 1 mm foam cubes (E = 10 MPa, nu = 0) along x, held at x = 0
# and pulled at x = 3 mm at 1 m/s for 20 us. The damage property names
# failure type 3 (node splitting, stress based) with a strain limit far
# beyond the run, so the copies of the shared nodes never separate.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0, 0.001, 0, 7
3, 0, 0.001, 0.001, 7
4, 0, 0, 0.001, 7
5, 0.001, 0, 0, 0
6, 0.001, 0.001, 0, 0
7, 0.001, 0.001, 0.001, 0
8, 0.001, 0, 0.001, 0
9, 0.002, 0, 0, 0
10, 0.002, 0.001, 0, 0
11, 0.002, 0.001, 0.001, 0
12, 0.002, 0, 0.001, 0
13, 0.003, 0, 0, 0
14, 0.003, 0.001, 0, 0
15, 0.003, 0.001, 0.001, 0
16, 0.003, 0, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
2, 1, 5, 9, 10, 6, 8, 12, 11, 7
3, 1, 9, 13, 14, 10, 12, 16, 15, 11
*PART
"bar"
1, 1
*PROP_DAMAGE_STRAIN
"splitting, never reached"
1, 3
0, 10.0
*MAT_FOAM
"foam"
1, 100, 1e7, 0.0, 1, 0, 0
7, 1e9, 0
*CURVE
"crush strength"
7
0.0, 1e6
1.0, 1e6
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"pulled"
2
13, 14, 15, 16
*BC_MOTION
"pulled"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 7
0, 11
*OUTPUT
0.0, 1e-06
*TIME
2e-05
*END
