# The bricks of orthotropic_2_tension.k with a fibre failure stress of 0 in
# brick 1: its fibres along x fail at their first tensile stress, and the
# brick carries the matrix half alone from the first step on.
*UNIT_SYSTEM
SI
*NODE
1, 0.0000, 0.0000, 0.00000, 7
2, 0.0010, 0.0000, 0.00000, 0
3, 0.0010, 0.0010, 0.00000, 0
4, 0.0000, 0.0010, 0.00000, 6
5, 0.0000, 0.0000, 0.00050, 4
6, 0.0010, 0.0000, 0.00050, 0
7, 0.0010, 0.0010, 0.00050, 0
8, 0.0000, 0.0010, 0.00050, 1
9, 0.0020, 0.0000, 0.00000, 7
10, 0.0030, 0.0000, 0.00000, 0
11, 0.0030, 0.0010, 0.00000, 0
12, 0.0020, 0.0010, 0.00000, 6
13, 0.0020, 0.0000, 0.00050, 4
14, 0.0030, 0.0000, 0.00050, 0
15, 0.0030, 0.0010, 0.00050, 0
16, 0.0020, 0.0010, 0.00050, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 9, 10, 11, 12, 13, 14, 15, 16
*PART
"fibres along x"
1, 1
*PART
"fibres along y"
2, 2
*MAT_ORTHOTROPIC_2
"along x"
1, 1500.0, 3e9, 0.3, 100e9, 0, 0
0.0005, 0.0005, -1.0, 1.0, 0.0, 0.0, 0.0, 0
5, 0.5, 0, 0, 0, 0, 0, 0
*MAT_ORTHOTROPIC_2
"along y"
2, 1500.0, 3e9, 0.3, 100e9, 0, 0
0.0025, 0.0005, -1.0, 1.0, 0.0, 0.0, 90.0, 0
5, 0.5, 0, 0, 500e6, 1, 0, 0
*CURVE
"matrix flow"
5
0.0, 1e9
1.0, 2e9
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
8e-06
*END
