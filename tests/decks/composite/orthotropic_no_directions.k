# The cubes of orthotropic_tension.k without material directions: the
# orthotropic material has no fibre axis, and the run ends at set-up.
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
"along x"
1, 1
*PART
"at 30 degrees"
2, 1
*MAT_ORTHOTROPIC
"carbon"
1, 1600.0, 100e9, 10e9, 5e9, 0.3, 0.4
0, 0, 300e6, 0, 0, 0, 0, 0
0, 0.1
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
6e-06
*END
