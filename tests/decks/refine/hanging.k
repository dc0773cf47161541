# Two 0.1 m cubes of one part stacked along z: the upper one held at its top
# (z = 0.2), the lower one refined at level 2 (the geometry box holds its
# centroid only). The shared face is one refinement interface: its five
# generated nodes are tied to the coarse face, and the face stays out of the
# self-contact, which has 29 faces (30 external faces less the interface).
# Gravity (growing to 10 m/s^2) pulls the lower cube, which hangs from the
# interface.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0.2, 7
2, 0.1, 0, 0.2, 7
3, 0.1, 0.1, 0.2, 7
4, 0, 0.1, 0.2, 7
5, 0, 0, 0.1, 0
6, 0.1, 0, 0.1, 0
7, 0.1, 0.1, 0.1, 0
8, 0, 0.1, 0.1, 0
9, 0, 0, 0, 0
10, 0.1, 0, 0, 0
11, 0.1, 0.1, 0, 0
12, 0, 0.1, 0, 0
*ELEMENT_SOLID
1, 1, 5, 6, 7, 8, 1, 2, 3, 4
2, 1, 9, 10, 11, 12, 5, 6, 7, 8
*PART
"hanging bar"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.3
*GEOMETRY_BOX
"lower cube"
         1         0
      -1.0      -1.0      -1.0       1.0       1.0      0.05

*REFINE
         6         1         2         1         0       0.0       0.0         0
*CONTACT
"self"
        12
         6         1         6         1       0.0
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 0.0
0.05, 10.0
*OUTPUT_NODE
0, 9
*OUTPUT
0.05, 0.001
*TIME
0.05
*END
