# Two 1 mm cubes pulled along x at 1 m/s: cube 1 of *MAT_COMPOSITE with its
# fibres (axis a) along x, cube 2 of *MAT_COMPOSITE_WOVEN with its axis b
# along x. Without Poisson coupling each is a bar of its modulus along x
# until the failure function of that direction reaches 1 (Sat = 300 MPa for
# cube 1, Sbt = 100 MPa for cube 2); then the damage softens it.
*UNIT_SYSTEM
SI
*NODE
1, 0.000, 0.000, 0.000, 7
2, 0.001, 0.000, 0.000, 0
3, 0.001, 0.001, 0.000, 0
4, 0.000, 0.001, 0.000, 6
5, 0.000, 0.000, 0.001, 4
6, 0.001, 0.000, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.000, 0.001, 0.001, 1
9, 0.002, 0.000, 0.000, 7
10, 0.003, 0.000, 0.000, 0
11, 0.003, 0.001, 0.000, 0
12, 0.002, 0.001, 0.000, 6
13, 0.002, 0.000, 0.001, 4
14, 0.003, 0.000, 0.001, 0
15, 0.003, 0.001, 0.001, 0
16, 0.002, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 9, 10, 11, 12, 13, 14, 15, 16
*PART
"unidirectional"
1, 1
*PART
"woven"
2, 2
*MAT_COMPOSITE
"ud"
1, 1600.0, 100e9, 10e9, 10e9, 0, 0
0, 0, 0, 5e9, 5e9, 5e9, 300e6, 600e6
40e6, 150e6, 1e9, 1e9, 60e6, 0, 1.0, 0.99
0.0, 10.0, 0, 1.0, 2, 2, 2, 2
0, 0, 0, 0, 0
*MAT_COMPOSITE_WOVEN
"woven"
2, 1600.0, 50e9, 20e9, 10e9, 0, 0
0, 0, 0, 5e9, 5e9, 5e9, 500e6, 400e6
100e6, 300e6, 1e9, 1e9, 80e6, 0, 1.0, 0.99
0.0, 10.0, 0, 1.0, 2, 2, 2, 2
0, 0, 0, 0, 0
*INITIAL_MATERIAL_DIRECTION_VECTOR
"axes 1"
0, 6, 1
1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0
*INITIAL_MATERIAL_DIRECTION_VECTOR
"axes 2"
0, 6, 2
0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0
*CURVE
"pull velocity"
1
0.0, 0.0
5e-7, 1.0
1.0, 1.0
*SET_NODE
"pulled faces"
2
2, 3, 6, 7, 10, 11, 14, 15
*BC_MOTION
"pulled faces"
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
*OUTPUT_ELEMENT
4, 2
*OUTPUT
1.0, 2.5e-07
*TIME
1.5e-05
*END
