# A plate of 2 x 2 hexahedra (0.2 x 0.2 x 0.02 m: 0.8 kg) refined at level 3
# with thick value 1 (selected by a part set): each hexahedron becomes 3 x 3 x 1 (36 in all, 7 x 7 x 2
# = 98 nodes). It falls under g = 10 m/s^2.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0.1, 0, 0, 0
3, 0.2, 0, 0, 0
4, 0, 0.1, 0, 0
5, 0.1, 0.1, 0, 0
6, 0.2, 0.1, 0, 0
7, 0, 0.2, 0, 0
8, 0.1, 0.2, 0, 0
9, 0.2, 0.2, 0, 0
10, 0, 0, 0.02, 0
11, 0.1, 0, 0.02, 0
12, 0.2, 0, 0.02, 0
13, 0, 0.1, 0.02, 0
14, 0.1, 0.1, 0.02, 0
15, 0.2, 0.1, 0.02, 0
16, 0, 0.2, 0.02, 0
17, 0.1, 0.2, 0.02, 0
18, 0.2, 0.2, 0.02, 0
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 10, 11, 14, 13
2, 1, 2, 3, 6, 5, 11, 12, 15, 14
3, 1, 4, 5, 8, 7, 13, 14, 17, 16
4, 1, 5, 6, 9, 8, 14, 15, 18, 17
*PART
"plate"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.3
*SET_PART
"plates"
         5
1
*REFINE
         7         5         3         0         1
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*OUTPUT
0.02, 0.001
*TIME
0.02
*END
