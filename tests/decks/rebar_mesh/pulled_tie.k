# A steel cube of 0.1 m (part 1) with one embedded 10 mm rebar bar along x
# (part 2, nodes 21 and 22 at x = 0.02 and 0.08 on the cube's axis) is held
# at x = 0 and pulled at x = 0.1 with 0.01 m/s along x (the other faces
# free). After 1 ms the cube is stretched by eps = 1e-4; the bar, moving
# with the cube, carries sigma = E_s eps = 2e7 Pa and sigma A = 1570.8 N
# (A = 0.785398 d^2 = 7.85398e-5 m2).
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.1, 0.0, 0.0
3, 0.1, 0.1, 0.0
4, 0.0, 0.1, 0.0
5, 0.0, 0.0, 0.1
6, 0.1, 0.0, 0.1
7, 0.1, 0.1, 0.1
8, 0.0, 0.1, 0.1
21, 0.02, 0.05, 0.05
22, 0.08, 0.05, 0.05
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*ELEMENT_REBAR
1, 2, 21, 22
*PART
"block"
1, 1
*PART
"bar"
2, 2, 0, 0.01
*MAT_ELASTIC
"steel"
1, 7850, 2e11, 0.0
*MAT_REBAR
"bar steel"
2, 7850, 2e11, 0, 0, 0, 0, 0
8, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0
*SET_NODE
"held face"
7
1, 4, 5, 8
*SET_NODE
"pulled face"
8
2, 3, 6, 7
*FUNCTION
"pull velocity"
9
0.01
*BC_MOTION
"held"
1
1, 7, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pull"
2
1, 8, 1, 0, 0, 0, 0.0, 0.0
1, 1, 9, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*CURVE
"bar yield stress"
8
0.0, 5e8
1.0, 6e8
*OUTPUT
1e-4, 1e-5
*TIME
1e-3
*END
