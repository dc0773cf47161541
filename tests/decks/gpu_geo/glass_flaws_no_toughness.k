# The flawed glass cube of tests/decks/mesh_edit/glass_flaws.k with a
# toughness K_c of 0: an input error of *MAT_GLASS (every flaw would fail
# at once under any tension).
*INITIAL_FLAW_SURFACE_RANDOM
1
100, 0, 1e7, 1e-4, 1e-5, 1.0
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 5
3, 0.001, 0.001, 0, 3
4, 0, 0.001, 0, 6
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 2
7, 0.001, 0.001, 0.001, 0
8, 0, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_GLASS
"glass"
1, 2500, 70e9, 0.22
0, 0, 1e12, 0, 1e-5, 4
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"pulled"
3
2, 3, 6, 7
*BC_MOTION
"pulled"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 0.4, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 1e-06
*TIME
1.5e-05
*END
