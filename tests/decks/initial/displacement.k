# Two linear hexahedra side by side (parts 1 and 2, 1 m cubes). The part
# command moves every node of part 2 by (0, 0, 0.5), the node command moves
# node 1 of part 1 by (0.25, 0, 0); the shared nodes 2, 3, 6 and 7 move with
# part 2. The moved positions are the initial coordinates of node.out.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
9, 2, 0, 0
10, 2, 1, 0
11, 2, 0, 1
12, 2, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 2, 9, 10, 3, 6, 11, 12, 7
*PART
"left"
1, 1
*PART
"right"
2, 1
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*INITIAL_DISPLACEMENT
6, 2, 0.0, 0.0, 0.5
*INITIAL_DISPLACEMENT
0, 1, 0.25, 0.0, 0.0
*OUTPUT_NODE
0, 1
*OUTPUT_NODE
0, 3
*OUTPUT_NODE
0, 9
*OUTPUT
1.0
*TIME
1e-6
*END
