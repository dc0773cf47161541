$ A closed box 0.1 m on each side filled with 2,000 soft soil grains
$ (grain stiffness 1 Pa) under a steel piston driven down at 100 m/s:
$ the piston squeezes the grains into one another until each touches
$ more partners than its contact list holds.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.1
2, 0.05, 0.0, 0.1
3, 0.1, 0.0, 0.1
4, 0.0, 0.05, 0.1
5, 0.05, 0.05, 0.1
6, 0.1, 0.05, 0.1
7, 0.0, 0.1, 0.1
8, 0.05, 0.1, 0.1
9, 0.1, 0.1, 0.1
11, 0.0, 0.0, 0.12
12, 0.05, 0.0, 0.12
13, 0.1, 0.0, 0.12
14, 0.0, 0.05, 0.12
15, 0.05, 0.05, 0.12
16, 0.1, 0.05, 0.12
17, 0.0, 0.1, 0.12
18, 0.05, 0.1, 0.12
19, 0.1, 0.1, 0.12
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
1e-5, -100.0
1.0, -100.0
*SET_NODE
"piston nodes"
1
1, 2, 3, 4, 5, 6, 7, 8, 9
11, 12, 13, 14, 15, 16, 17, 18, 19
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
         6         1      2000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       0.1       0.1       0.1
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SOIL
"soft soil"
         1
USER               1
    1800.0       1.0       0.0       0.1       0.6       1.0
*GEOMETRY_BOX
"column"
         1         0
       0.0       0.0       0.0       0.1       0.1       0.1
       0.0
*OUTPUT
      1e-3      1e-4
*TIME
    9.5e-4
*END
