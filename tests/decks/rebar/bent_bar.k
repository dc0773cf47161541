# Bending at bar corners (d = 10 mm, E = 200 GPa, yield 500 MPa, bend = 1,
# no host). An L-shaped line A-B-C (0.1 m legs, right angle at B) is held at
# A and B; C is moved along x at 1 m/s, turning the leg B-C: the corner
# resists with M = E pi/64 d^4 kappa until kappa reaches 2 sigma_y / (E d).
# A T-junction D-E-F with the leg E-G has three bending bars at E, so E gets
# no bending link and moving G along x meets no resistance.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.1, 0.0, 0.0, 7
3, 0.1, 0.1, 0.0, 3
4, 0.0, 0.3, 0.0, 7
5, 0.1, 0.3, 0.0, 7
6, 0.2, 0.3, 0.0, 7
7, 0.1, 0.4, 0.0, 3
*ELEMENT_REBAR
       1       1       1       2
       2       1       2       3
       3       1       4       5
       4       1       5       6
       5       1       5       7
*PART
"bent bars"
1, 1, 0, 0.01
*MAT_REBAR
"bending steel"
1, 7850.0, 200e9
9, 0.0, 0.0, 0.0, 0.0, 1
*CURVE
"yield"
9
0.0, 500e6
1.0, 500e6
*CURVE
"push velocity"
1
0.0, 0.0
1e-4, 1.0
1.0, 1.0
*SET_NODE
"corner leg end"
2
3
*SET_NODE
"junction leg end"
3
7
*BC_MOTION
"corner leg end"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"junction leg end"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT
1.0, 2e-4
*TIME
1e-02
*END
