# A closed fillet weld round the foot of a square block (0.1 x 0.1 x 0.05 m,
# 1 x 2 x 1 elements, nodes 101-112) standing on a plate (box component,
# 1 x 0.2 x 0.02 m, top face at z = 0, nodes 1-100). The path runs round the
# foot: nodes 101, 102, 106, 105, 103 and back to 101, five segments over
# four sides of 0.1 m, the last side in two segments (through node 103).
# Without a count every path segment is one element segment: 5 stations of
# 3 nodes (15 nodes from ID 113) and 5 wedges of part 3.
*UNIT_SYSTEM
SI
*PART
"base"
1, 1
*PART
"block"
2, 1
*MAT_ELASTIC
"steel"
         1    7800.0   210.0e9       0.3
*COMPONENT_BOX
"base plate"
         1         1         9         4         1         0         0
       1.0       0.1       0.0       0.0      -0.1     -0.02
*COMPONENT_BOX
"block"
         2         2         1         2         1         0         0
      0.55      0.05      0.05      0.45     -0.05       0.0
*SET_NODE
"round the block"
9
101, 102, 106, 105, 103, 101
*WELD
9, 1, 3, 0, 0.005, 0.0, 0, 0
0, 0
*OUTPUT
0.001, 0.0001
*TIME
0.001
*END
