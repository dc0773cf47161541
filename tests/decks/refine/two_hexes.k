# Two neighbouring 0.1 m cubes of one part (density 1000 kg/m^3: 2 kg),
# refined at level 2: each becomes 8 hexahedra, and the five nodes of the
# shared face are generated once, so 19 + 19 - 5 = 33 nodes are added (45
# in all). The block falls under g = 10 m/s^2.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0, 0.1, 0, 0
3, 0, 0.1, 0.1, 0
4, 0, 0, 0.1, 0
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
"block"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.3
*REFINE
         6         1         2         0         0       0.0       0.0         0
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*OUTPUT_NODE
0, 12
*OUTPUT
0.02, 0.001
*TIME
0.02
*END
