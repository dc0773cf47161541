# A steel cube (10 mm, part 2, the slave side) falls at 10 m/s onto a
# steel block of 20 x 20 x 10 mm (part 1, the master side) 0.5 mm below it;
# one frictionless "*CONTACT_LEGACY" definition with the default penalty.
# The cube's corners land inside the block's top faces; the cube bounces
# and the block takes up the momentum.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.02, 0, 0
4, 0, 0.01, 0
5, 0.01, 0.01, 0
6, 0.02, 0.01, 0
7, 0, 0.02, 0
8, 0.01, 0.02, 0
9, 0.02, 0.02, 0
10, 0, 0, 0.01
11, 0.01, 0, 0.01
12, 0.02, 0, 0.01
13, 0, 0.01, 0.01
14, 0.01, 0.01, 0.01
15, 0.02, 0.01, 0.01
16, 0, 0.02, 0.01
17, 0.01, 0.02, 0.01
18, 0.02, 0.02, 0.01
19, 0.005, 0.005, 0.0105
20, 0.015, 0.005, 0.0105
21, 0.005, 0.015, 0.0105
22, 0.015, 0.015, 0.0105
23, 0.005, 0.005, 0.0205
24, 0.015, 0.005, 0.0205
25, 0.005, 0.015, 0.0205
26, 0.015, 0.015, 0.0205
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 10, 11, 14, 13
2, 1, 2, 3, 6, 5, 11, 12, 15, 14
3, 1, 4, 5, 8, 7, 13, 14, 17, 16
4, 1, 5, 6, 9, 8, 14, 15, 18, 17
5, 2, 19, 20, 22, 21, 23, 24, 26, 25
*PART
1, 1
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.0
*INITIAL_VELOCITY
6, 2, 0, 0, -10, 0, 0, 0
0, 0, 0, 0, 0, 0
*CONTACT_LEGACY
         3         6         2         6       0.0       0.0       0.0       0.0
         1       0.0         0         0       0.0       0.0       0.0         0
         0         0         0
*OUTPUT
1.0, 5e-06
*TIME
0.0004
*END
