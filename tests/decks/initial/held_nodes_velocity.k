$ A steel bar of four hexahedra in a row whose x = 0 face (nodes 1, 6, 11,
$ 16) is held by the *NODE constraint code 7, given 10 m/s in x everywhere:
$ the held nodes keep no velocity at time 0.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.01, 0, 0
3, 0.02, 0, 0
4, 0.03, 0, 0
5, 0.04, 0, 0
6, 0, 0.01, 0, 7
7, 0.01, 0.01, 0
8, 0.02, 0.01, 0
9, 0.03, 0.01, 0
10, 0.04, 0.01, 0
11, 0, 0, 0.01, 7
12, 0.01, 0, 0.01
13, 0.02, 0, 0.01
14, 0.03, 0, 0.01
15, 0.04, 0, 0.01
16, 0, 0.01, 0.01, 7
17, 0.01, 0.01, 0.01
18, 0.02, 0.01, 0.01
19, 0.03, 0.01, 0.01
20, 0.04, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 7, 6, 11, 12, 17, 16
2, 1, 2, 3, 8, 7, 12, 13, 18, 17
3, 1, 3, 4, 9, 8, 13, 14, 19, 18
4, 1, 4, 5, 10, 9, 14, 15, 20, 19
*PART
"bar"
1, 1
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*INITIAL_VELOCITY
6, 1, 10.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*OUTPUT
1e-5, 1e-7
*TIME
2e-6
*END
