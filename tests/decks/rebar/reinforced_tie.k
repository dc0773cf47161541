# Reinforced tie: an elastic block (0.4 x 0.1 x 0.1 m, four linear
# hexahedra, E = 30 GPa, nu = 0, held laterally) with one embedded steel
# bar line of four bars (d = 20 mm, E = 200 GPa) along its axis. The end
# x = 0 is held, the end x = 0.4 m pulled slowly by 40 um (strain 1e-4).
# A rebar sensor sits at the middle of the bar line; a dump is written at
# 4 ms.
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
*ELEMENT_SOLID
1, 1, 1, 2, 7, 6, 11, 12, 17, 16
2, 1, 2, 3, 8, 7, 12, 13, 18, 17
3, 1, 3, 4, 9, 8, 13, 14, 19, 18
4, 1, 4, 5, 10, 9, 14, 15, 20, 19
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
1.0, 2e-4, 4e-3
*TIME
8e-03
*END
