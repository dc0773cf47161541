# State mapping: a 1 m steel cube (part 1) carries a damage that grows
# with x (0.1 + 0.2 X), a stress XX of -1 MPa and an x velocity of 5 m/s. A
# second cube of its own nodes at the same place (part 2) takes the state of
# part 1 through "*REMAP": its points start with the damage and the stress of
# the nearest source points, its nodes with the source velocity.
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
11, 0, 0, 0
12, 1, 0, 0
13, 1, 1, 0
14, 0, 1, 0
15, 0, 0, 1
16, 1, 0, 1
17, 1, 1, 1
18, 0, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"source"
1, 1
*PART
"target"
2, 1
*MAT_METAL
"steel"
1, 7850.0, 2.1e11, 0.3
3
*CURVE
"yield stress"
3
0.0, 1e9
1.0, 1e9
*FUNCTION
"damage along x"
1
0.1 + 0.2*X
*FUNCTION
"stress"
2
-1e6
*INITIAL_DAMAGE_FUNCTION
6, 1, 1
*INITIAL_STRESS_FUNCTION
6, 1, 2, 0, 0, 0, 0, 0
0
*INITIAL_VELOCITY
"source moves"
6, 1, 5.0, 0.0, 0.0
*REMAP
"source onto target"
0
1, 2, 1, 1, 1, 1
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 2
*OUTPUT_NODE
0, 11
*OUTPUT_NODE
0, 17
*OUTPUT
1.0
*TIME
1e-9
*END
