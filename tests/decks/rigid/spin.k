# The rigid block of block.k spinning freely at (20, 10, 300) rad/s about
# its centre, mostly about its major (z) axis, for five revolutions (0.105 s).
# Its angular momentum and kinetic energy, summed over the eight nodes of
# node.out, stay what they were at time 0.
*NODE
1, 0, 0, 0
2, 0.2, 0, 0
3, 0.2, 0.1, 0
4, 0, 0.1, 0
5, 0, 0, 0.05
6, 0.2, 0, 0.05
7, 0.2, 0.1, 0.05
8, 0, 0.1, 0.05
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"block"
1, 1
*MAT_RIGID
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 1, 0, 0, 0, 20, 10, 300
0.1, 0.05, 0.025, 0, 0, 0
*OUTPUT_NODE
0, 1
*OUTPUT_NODE
0, 2
*OUTPUT_NODE
0, 3
*OUTPUT_NODE
0, 4
*OUTPUT_NODE
0, 5
*OUTPUT_NODE
0, 6
*OUTPUT_NODE
0, 7
*OUTPUT_NODE
0, 8
*OUTPUT
1e-3, 1e-3
*TIME
0.105, 0.9, 0, 1e-5
*END
