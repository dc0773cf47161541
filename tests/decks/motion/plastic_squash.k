# A column of 3 linear hexahedra (1 x 1 x 3 mm) of Johnson-Cook steel on a
# frictionless floor (code 3 at z = 0) is pressed from the top at 200 m/s for
# 5 us: the top element flattens to about half its height and spreads
# sideways. Its critical time step (dt.out, "Element time step size") must
# shrink with it.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 3
2, 0.001, 0, 0, 3
3, 0, 0.001, 0, 3
4, 0.001, 0.001, 0, 3
5, 0, 0, 0.001
6, 0.001, 0, 0.001
7, 0, 0.001, 0.001
8, 0.001, 0.001, 0.001
9, 0, 0, 0.002
10, 0.001, 0, 0.002
11, 0, 0.001, 0.002
12, 0.001, 0.001, 0.002
13, 0, 0, 0.003
14, 0.001, 0, 0.003
15, 0, 0.001, 0.003
16, 0.001, 0.001, 0.003
*ELEMENT_SOLID
1, 1, 1, 2, 4, 3, 5, 6, 8, 7
2, 1, 5, 6, 8, 7, 9, 10, 12, 11
3, 1, 9, 10, 12, 11, 13, 14, 16, 15
*PART
"column"
1, 1
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3
4.0e8, 3.0e8, 0.3
*CURVE
"push velocity"
1
0.0, 1.0
1.0, 1.0
*SET_NODE
"top"
1
13, 14, 15, 16
*BC_MOTION
"press"
1
1, 1, 0, 0, 0, 0, 0.0, 0.0
1, 3, 1, -200, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 16
*OUTPUT_NODE
0, 12
*OUTPUT
0.0, 2e-07
*TIME
5e-06
*END
