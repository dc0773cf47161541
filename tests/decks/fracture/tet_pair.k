# Two linear tetrahedra of a splitting foam (part 1) sharing the face 2-3-4,
# and a third tetrahedron of a non-splitting foam (part 2) on its own. The
# second tetrahedron gets copies 15, 16, 17 of nodes 3, 2, 4 in the order it
# lists them. Nothing moves: the run only shows the model.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0, 0.001, 0, 7
4, 0, 0, 0.001, 7
5, 0.001, 0.001, 0.001, 7
11, 0.003, 0, 0, 7
12, 0.004, 0, 0, 7
13, 0.003, 0.001, 0, 7
14, 0.003, 0, 0.001, 7
*ELEMENT_LTET
1, 1, 1, 2, 3, 4
2, 1, 5, 3, 2, 4
3, 2, 11, 12, 13, 14
*PART
"splitting"
1, 1
*PART
"whole"
2, 2
*PROP_DAMAGE_STRAIN
"splitting"
1, 3
0, 10.0
*PROP_DAMAGE_STRAIN
"no splitting"
2, 0
0, 10.0
*MAT_FOAM
"foam, splitting"
1, 100, 1e7, 0.0, 1, 0, 0
7, 1e9, 0
*MAT_FOAM
"foam"
2, 100, 1e7, 0.0, 2, 0, 0
7, 1e9, 0
*CURVE
"crush strength"
7
0.0, 1e6
1.0, 1e6
*OUTPUT_NODE
0, 15
0, 16
0, 17
*OUTPUT
1e-06, 1e-06
*TIME
2e-06
*END
