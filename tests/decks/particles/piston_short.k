$ The gas box of piston.k at half its height and a quarter of its particles:
$ a closed box of air, 0.1 m x 0.1 m x 50 mm, 750 particles, whose top is a
$ steel piston 40 mm thick pushed down at 20 m/s (after a ramp of 0.1 ms)
$ by prescribed motion, held in x and y: at 1.3 ms the gas is compressed to
$ half its volume. The work of the piston goes into the gas energy.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.05
2, 0.05, 0.0, 0.05
3, 0.1, 0.0, 0.05
4, 0.0, 0.05, 0.05
5, 0.05, 0.05, 0.05
6, 0.1, 0.05, 0.05
7, 0.0, 0.1, 0.05
8, 0.05, 0.1, 0.05
9, 0.1, 0.1, 0.05
11, 0.0, 0.0, 0.09
12, 0.05, 0.0, 0.09
13, 0.1, 0.0, 0.09
14, 0.0, 0.05, 0.09
15, 0.05, 0.05, 0.09
16, 0.1, 0.05, 0.09
17, 0.0, 0.1, 0.09
18, 0.05, 0.1, 0.09
19, 0.1, 0.1, 0.09
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 11, 12, 15, 14
2, 1, 2, 3, 6, 5, 12, 13, 16, 15
3, 1, 4, 5, 8, 7, 14, 15, 18, 17
4, 1, 5, 6, 9, 8, 15, 16, 19, 18
*PART
"piston"
1, 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*CURVE
"piston velocity"
1
0.0, 0.0
1e-4, -20.0
1.0, -20.0
$ The piston nodes but the corner pair 9 and 19, which the prescribed motion
$ leaves free.
*SET_NODE
"piston nodes"
1
1, 2, 3, 4, 5, 6, 7, 8
11, 12, 13, 14, 15, 16, 17, 18
*BC_MOTION
"piston"
1
1, 1, 4, 0, 0, 0, 0.0, 0.0
1, 3, 1, 1.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*PARTICLE_DOMAIN
         6         1       750       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       0.1       0.1      0.05
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*OUTPUT
      1e-3      5e-5
*TIME
    1.3e-3
*END
