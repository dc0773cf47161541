# The free steel bar of 10 linear hexahedra (10 x 1 x 1 mm) moving at
# v = (10, -4, 2) m/s, slowed by mass damping c = 2e4 1/s (force -c m v on
# every node), with linear mass scaling of factor 1 whose fit uses the signed
# offsets from a point 1 m away in every direction: the fitted field carries
# the bar's uniform acceleration almost exactly, so the bar decays nearly as
# without added mass and the energy balance holds. The fitted field moves
# without the added mass, so the elements keep their unscaled step.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.001, 0, 0
3, 0.002, 0, 0
4, 0.003, 0, 0
5, 0.004, 0, 0
6, 0.005, 0, 0
7, 0.006, 0, 0
8, 0.007, 0, 0
9, 0.008, 0, 0
10, 0.009, 0, 0
11, 0.01, 0, 0
12, 0, 0.001, 0
13, 0.001, 0.001, 0
14, 0.002, 0.001, 0
15, 0.003, 0.001, 0
16, 0.004, 0.001, 0
17, 0.005, 0.001, 0
18, 0.006, 0.001, 0
19, 0.007, 0.001, 0
20, 0.008, 0.001, 0
21, 0.009, 0.001, 0
22, 0.01, 0.001, 0
23, 0, 0, 0.001
24, 0.001, 0, 0.001
25, 0.002, 0, 0.001
26, 0.003, 0, 0.001
27, 0.004, 0, 0.001
28, 0.005, 0, 0.001
29, 0.006, 0, 0.001
30, 0.007, 0, 0.001
31, 0.008, 0, 0.001
32, 0.009, 0, 0.001
33, 0.01, 0, 0.001
34, 0, 0.001, 0.001
35, 0.001, 0.001, 0.001
36, 0.002, 0.001, 0.001
37, 0.003, 0.001, 0.001
38, 0.004, 0.001, 0.001
39, 0.005, 0.001, 0.001
40, 0.006, 0.001, 0.001
41, 0.007, 0.001, 0.001
42, 0.008, 0.001, 0.001
43, 0.009, 0.001, 0.001
44, 0.01, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 13, 12, 23, 24, 35, 34
2, 1, 2, 3, 14, 13, 24, 25, 36, 35
3, 1, 3, 4, 15, 14, 25, 26, 37, 36
4, 1, 4, 5, 16, 15, 26, 27, 38, 37
5, 1, 5, 6, 17, 16, 27, 28, 39, 38
6, 1, 6, 7, 18, 17, 28, 29, 40, 39
7, 1, 7, 8, 19, 18, 29, 30, 41, 40
8, 1, 8, 9, 20, 19, 30, 31, 42, 41
9, 1, 9, 10, 21, 20, 31, 32, 43, 42
10, 1, 10, 11, 22, 21, 32, 33, 44, 43
*PART
"bar"
1, 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*INITIAL_VELOCITY
6, 1, 10, -4, 2, 0, 0, 0
0, 0, 0, 0, 0, 0
*LOAD_DAMPING
"mass"
         6         1         7       0.0       0.0
*CURVE
"coefficient"
7
0.0, 2.0e4
1.0, 2.0e4
*SMS_LINEAR
5
         6         1       1.0       0.0      -1.0      -1.0      -1.0
1, 1, 1
1, 1, 1
1, 1, 1
*OUTPUT_NODE
0, 44
*OUTPUT
0.0, 1e-06
*TIME
2e-05
*END
