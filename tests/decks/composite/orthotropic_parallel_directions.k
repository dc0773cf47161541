# The orthotropic cubes of orthotropic_tension.k with the two direction
# vectors of cube 2 parallel: its material frame has no second and third
# axis, an input error of the material.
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
*INITIAL_MATERIAL_DIRECTION_VECTOR
"axes 1"
0, 6, 1
1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0
*INITIAL_MATERIAL_DIRECTION_VECTOR
"axes 2"
0, 6, 2
0.8660254037844387, 0.49999999999999994, 0.0, 1.7320508075688774, 0.9999999999999999, 0.0, 0.0, 0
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
