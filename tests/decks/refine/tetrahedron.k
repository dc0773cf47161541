# A tetrahedron (0.1 m legs: 1/6000 m^3, 1/6 kg) refined at level 2 becomes
# four hexahedra over 11 new nodes. It falls under g = 10 m/s^2.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0.1, 0, 0, 0
3, 0, 0.1, 0, 0
4, 0, 0, 0.1, 0
*ELEMENT_LTET
7, 1, 1, 2, 3, 4
*PART
"tetrahedron"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.3
*REFINE
         6         1         2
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
