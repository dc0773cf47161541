# The two *MAT_HYBRIX cubes of hybrix_through_thickness.k with damage
# starting at a principal strain t_0 = 1 % and complete at t_max = 3 %:
# cube 2, pulled along z to 3.5 %, is fully damaged by the end.
*UNIT_SYSTEM
SI
*NODE
1, 0.000, 0.000, 0.000, 7
2, 0.001, 0.000, 0.000, 5
3, 0.001, 0.001, 0.000, 3
4, 0.000, 0.001, 0.000, 6
5, 0.000, 0.000, 0.001, 0
6, 0.001, 0.000, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.000, 0.001, 0.001, 0
9, 0.002, 0.000, 0.000, 7
10, 0.003, 0.000, 0.000, 5
11, 0.003, 0.001, 0.000, 3
12, 0.002, 0.001, 0.000, 6
13, 0.002, 0.000, 0.001, 0
14, 0.003, 0.000, 0.001, 0
15, 0.003, 0.001, 0.001, 0
16, 0.002, 0.001, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 9, 10, 11, 12, 13, 14, 15, 16
*PART
"pushed"
1, 1
*PART
"pulled"
2, 1
*MAT_HYBRIX
"core"
1, 500.0, 1e8, 0.3, 0, 0, 0
2e9, 0.01, 1.0, 0.0, 0.01, 0.03, 0.5, 0.1
*CURVE
"velocity"
1
0.0, 0.0
5e-7, 1.0
1.0, 1.0
*SET_NODE
"pushed face"
2
5, 6, 7, 8
*SET_NODE
"pulled face"
3
13, 14, 15, 16
*BC_MOTION
"pushed face"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 1, -5, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled face"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 3, 1, 5, 0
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
7e-06
*END
