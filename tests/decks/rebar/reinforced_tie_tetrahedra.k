# Reinforced tie of tetrahedra: an elastic block (0.4 x 0.1 x 0.1 m, four
# cubes of six linear tetrahedra each, E = 30 GPa, nu = 0, held laterally)
# with one embedded steel bar line of four bars (d = 20 mm, E = 200 GPa)
# along its axis. The end x = 0 is held, the end x = 0.4 m pulled slowly by
# 40 um (strain 1e-4).
# The bar nodes lie on faces and edges of the tetrahedra. A rebar sensor
# sits at the middle of the bar line.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0, 0, 5
2, 0.1, 0, 0, 5
3, 0.2, 0, 0, 5
4, 0.3, 0, 0, 5
5, 0.4, 0, 0, 5
6, 0.0, 0.1, 0, 5
7, 0.1, 0.1, 0, 5
8, 0.2, 0.1, 0, 5
9, 0.3, 0.1, 0, 5
10, 0.4, 0.1, 0, 5
11, 0.0, 0, 0.1, 5
12, 0.1, 0, 0.1, 5
13, 0.2, 0, 0.1, 5
14, 0.3, 0, 0.1, 5
15, 0.4, 0, 0.1, 5
16, 0.0, 0.1, 0.1, 5
17, 0.1, 0.1, 0.1, 5
18, 0.2, 0.1, 0.1, 5
19, 0.3, 0.1, 0.1, 5
20, 0.4, 0.1, 0.1, 5
101, 0.0, 0.05, 0.05
102, 0.1, 0.05, 0.05
103, 0.2, 0.05, 0.05
104, 0.3, 0.05, 0.05
105, 0.4, 0.05, 0.05
*ELEMENT_LTET
1, 1, 1, 2, 7, 17
2, 1, 1, 12, 2, 17
3, 1, 1, 7, 6, 17
4, 1, 1, 6, 16, 17
5, 1, 1, 11, 12, 17
6, 1, 1, 16, 11, 17
7, 1, 2, 3, 8, 18
8, 1, 2, 13, 3, 18
9, 1, 2, 8, 7, 18
10, 1, 2, 7, 17, 18
11, 1, 2, 12, 13, 18
12, 1, 2, 17, 12, 18
13, 1, 3, 4, 9, 19
14, 1, 3, 14, 4, 19
15, 1, 3, 9, 8, 19
16, 1, 3, 8, 18, 19
17, 1, 3, 13, 14, 19
18, 1, 3, 18, 13, 19
19, 1, 4, 5, 10, 20
20, 1, 4, 15, 5, 20
21, 1, 4, 10, 9, 20
22, 1, 4, 9, 19, 20
23, 1, 4, 14, 15, 20
24, 1, 4, 19, 14, 20
*ELEMENT_REBAR
      11       2     101     102
      12       2     102     103
      13       2     103     104
      14       2     104     105
*PART
"concrete"
1, 1
*PART
"bar"
2, 2, 0, 0.02
*MAT_ELASTIC
"concrete"
1, 2400.0, 30e9, 0.0
*MAT_REBAR
"steel"
2, 7850.0, 200e9
3
*CURVE
"yield"
3
0.0, 500e6
1.0, 600e6
*CURVE
"pull velocity"
1
0.0, 0.0
1e-3, 0.01
4e-3, 0.01
5e-3, 0.0
1.0, 0.0
*SET_NODE
"held end"
1
1, 6, 11, 16
*SET_NODE
"pulled end"
2
5, 10, 15, 20
*BC_MOTION
"held end"
1
1, 1, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled end"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_SENSOR
"bar middle"
1, -8, 0.2, 0.05, 0.05
*OUTPUT
1.0, 2e-4
*TIME
8e-03
*END
