# Nodal initial states on two 1 mm cubes. Part 1 (Johnson-Cook) gets a weld
# state at its eight nodes: damage value f2 = 0.25 at nodes 1-4 and 0.75 at
# nodes 5-8, so a point at height z (natural coordinate t) starts with the
# damage 0.5 + 0.25 t. Part 2 (metal) gets nodal stresses: stress XX of
# -1 MPa times the scale factor 2 at every node.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.001, 0, 0
3, 0.001, 0.001, 0
4, 0, 0.001, 0
5, 0, 0, 0.001
6, 0.001, 0, 0.001
7, 0.001, 0.001, 0.001
8, 0, 0.001, 0.001
11, 0.002, 0, 0
12, 0.003, 0, 0
13, 0.003, 0.001, 0
14, 0.002, 0.001, 0
15, 0.002, 0, 0.001
16, 0.003, 0, 0.001
17, 0.003, 0.001, 0.001
18, 0.002, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"weld state"
1, 1
*PART
"nodal stress"
2, 2
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3
4.0e8, 3.0e8, 0.3
*MAT_METAL
"metal"
2, 7850.0, 2.1e11, 0.3
3
*CURVE
"yield stress"
3
0.0, 1e9
1.0, 1e9
*INITIAL_STATE_VADADIZ
1, 0, 0, 0, 0, 0, 0
1, 3e8, 0.25, 0, 0, 0, 0
2, 3e8, 0.25, 0, 0, 0, 0
3, 3e8, 0.25, 0, 0, 0, 0
4, 3e8, 0.25, 0, 0, 0, 0
5, 3e8, 0.75, 0, 0, 0, 0
6, 3e8, 0.75, 0, 0, 0, 0
7, 3e8, 0.75, 0, 0, 0, 0
8, 3e8, 0.75, 0, 0, 0, 0
99, 0, 0, 0, 0, 0, 0
*INITIAL_STRESS_NODE
2.0
11, -1e6, 0, 0, 0, 0, 0
12, -1e6, 0, 0, 0, 0, 0
13, -1e6, 0, 0, 0, 0, 0
14, -1e6, 0, 0, 0, 0, 0
15, -1e6, 0, 0, 0, 0, 0
16, -1e6, 0, 0, 0, 0, 0
17, -1e6, 0, 0, 0, 0, 0
18, -1e6, 0, 0, 0, 0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 2
*OUTPUT
1.0
*TIME
1e-9
*END
