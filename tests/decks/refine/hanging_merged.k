# The hanging cubes of hanging.k with a third cube of part 2 beside the
# lower one (x from 0.1 to 0.2). After the refinement, "*MERGE_DUPLICATED_NODES"
# joins the part 1 nodes on the shared side (6, 7, 10, 11) into the part 2
# nodes there; two of them are corners of the refinement interface, whose
# tie must still hold with the joined IDs.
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
21, 0.1, 0, 0, 0
22, 0.2, 0, 0, 0
23, 0.2, 0.1, 0, 0
24, 0.1, 0.1, 0, 0
25, 0.1, 0, 0.1, 0
26, 0.2, 0, 0.1, 0
27, 0.2, 0.1, 0.1, 0
28, 0.1, 0.1, 0.1, 0
*ELEMENT_SOLID
1, 1, 5, 6, 7, 8, 1, 2, 3, 4
2, 1, 9, 10, 11, 12, 5, 6, 7, 8
3, 2, 21, 22, 23, 24, 25, 26, 27, 28
*PART
"hanging bar"
1, 1
*PART
"side cube"
2, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e8       0.3
*GEOMETRY_BOX
"lower cube"
         1         0
      -1.0      -1.0      -1.0       1.0       1.0      0.05

*REFINE
         6         1         2         1         0       0.0       0.0         0
*MERGE_DUPLICATED_NODES
         6         1         6         2    1.0e-5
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
