# A 0.1 x 0.1 x 0.02 m plate of two hexahedra stacked (part 1, material 1,
# density 1000 kg/m^3) standing on its base (nodes 1-4, held in z), loaded
# by gravity along -z that follows curve or function 1: it squeezes and
# rings.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 3
2, 0.1, 0.0, 0.0, 3
3, 0.1, 0.1, 0.0, 3
4, 0.0, 0.1, 0.0, 3
5, 0.0, 0.0, 0.01
6, 0.1, 0.0, 0.01
7, 0.1, 0.1, 0.01
8, 0.0, 0.1, 0.01
9, 0.0, 0.0, 0.02
10, 0.1, 0.0, 0.02
11, 0.1, 0.1, 0.02
12, 0.0, 0.1, 0.02
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 1, 5, 6, 7, 8, 9, 10, 11, 12
*PART
"bar"
1, 1
*LOAD_GRAVITY
"down"
3, 1, 0, 0
*OUTPUT_NODE
0, 11
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.001, 0.0002
*TIME
0.006
