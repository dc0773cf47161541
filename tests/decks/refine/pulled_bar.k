# Two 0.1 m cubes along x (E = 100 MPa, nu = 0, 1000 kg/m^3) refined at
# level 2: the end at x = 0 is held by the constraint code 7 of its four
# corner nodes, the end at x = 0.2 m is pulled by 0.1 mm (strain 5e-4)
# through the node set of its corners and then held there. The nodes the
# refinement generates on the end faces share their corners' code and set,
# so the bar carries E A eps = 500 N, as without the refinement.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0, 0.1, 0, 7
3, 0, 0.1, 0.1, 7
4, 0, 0, 0.1, 7
5, 0.1, 0, 0, 0
6, 0.1, 0.1, 0, 0
7, 0.1, 0.1, 0.1, 0
8, 0.1, 0, 0.1, 0
9, 0.2, 0, 0, 0
10, 0.2, 0.1, 0, 0
11, 0.2, 0.1, 0.1, 0
12, 0.2, 0, 0.1, 0
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
2, 1, 5, 9, 10, 6, 8, 12, 11, 7
*PART
"bar"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.0
*REFINE
         6         1         2         0         0       0.0       0.0         0
*SET_NODE
"pulled end"
2
9, 10, 11, 12
*SET_NODE
"held end"
3
1, 2, 3, 4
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
*CURVE
"pull velocity"
1
0.0, 0.0
2e-3, 0.025
4e-3, 0.025
6e-3, 0.0
1.0, 0.0
*OUTPUT
1.0, 2e-4
*TIME
1e-2
*END
