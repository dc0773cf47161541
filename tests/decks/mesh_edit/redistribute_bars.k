# Three bars of 10 x 1 x 1 elements along x (box components, 1 x 0.1 x 0.1
# m, nodes 1-44, 45-88 and 89-132), density 1000 kg/m^3, each redistributed
# along x only (direction 1):
#   part 1, power law c_1 = 2 towards x_c = 0: x becomes x^2 (the node at
#     0.5 moves to 0.25, the far wall stays);
#   part 2, exponential law c_2 = 3 towards the middle (given outside the
#     box at x_c = 0.5, y_c = -5: moved onto the box wall in y): both walls
#     stay, the nodes crowd towards x = 0.5;
#   part 3, the core law with h = 1 and a = 0.5: nothing moves.
# All nodes are written to node.out; the bars then fall freely for 0.01 s.
*UNIT_SYSTEM
SI
*PART
"power"
1, 1
*PART
"exponential"
2, 1
*PART
"core"
3, 1
*MAT_ELASTIC
"stiff"
         1    1000.0     1.0e8       0.3
*COMPONENT_BOX
"bar 1"
         1         1        10         1         1         0         0
       1.0       0.1       0.1       0.0       0.0       0.0
*COMPONENT_BOX
"bar 2"
         2         2        10         1         1         0         0
       1.0       1.1       0.1       0.0       1.0       0.0
*COMPONENT_BOX
"bar 3"
         3         3        10         1         1         0         0
       1.0       2.1       0.1       0.0       2.0       0.0
*REDISTRIBUTE_MESH_CARTESIAN
"towards the end"
11
6, 1, 1, 2.0, 0.0, 0.0, 0.0, 0
0.0, 0.0, 0.0
*REDISTRIBUTE_MESH_CARTESIAN
"towards the middle"
12
6, 2, 1, 0.0, 3.0, 0.0, 0.0, 0
0.5, -5.0, 0.0
*REDISTRIBUTE_MESH_CARTESIAN
"uniform core"
13
6, 3, 1, 0.0, 0.0, 1.0, 0.5, 0
0.5, 2.05, 0.05
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*SET_NODE
"all nodes"
1
1, 2, 3, 4, 5, 6, 7, 8
9, 10, 11, 12, 13, 14, 15, 16
17, 18, 19, 20, 21, 22, 23, 24
25, 26, 27, 28, 29, 30, 31, 32
33, 34, 35, 36, 37, 38, 39, 40
41, 42, 43, 44, 45, 46, 47, 48
49, 50, 51, 52, 53, 54, 55, 56
57, 58, 59, 60, 61, 62, 63, 64
65, 66, 67, 68, 69, 70, 71, 72
73, 74, 75, 76, 77, 78, 79, 80
81, 82, 83, 84, 85, 86, 87, 88
89, 90, 91, 92, 93, 94, 95, 96
97, 98, 99, 100, 101, 102, 103, 104
105, 106, 107, 108, 109, 110, 111, 112
113, 114, 115, 116, 117, 118, 119, 120
121, 122, 123, 124, 125, 126, 127, 128
129, 130, 131, 132
*OUTPUT_NODE
1, 1
*OUTPUT
0.01, 0.001
*TIME
0.01
*END
