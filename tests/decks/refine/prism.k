# A prism (a triangle of base 0.1 m and height 0.1 m swept 0.1 m: 5e-4 m^3,
# 0.5 kg) given in the eight-slot form, refined at level 2: 6 hexahedra over
# 15 new nodes. It falls under g = 10 m/s^2.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0.1, 0, 0, 0
3, 0.1, 0, 0.1, 0
4, 0, 0, 0.1, 0
5, 0.05, 0.1, 0, 0
6, 0.05, 0.1, 0.1, 0
*ELEMENT_LPRISM
3, 1, 2, 1, 4, 3, 5, 5, 6, 6
*PART
"prism"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.3
*REFINE
         6         1         2         0         0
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
