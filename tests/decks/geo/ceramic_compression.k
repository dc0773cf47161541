# A 1 mm cube of *MAT_CERAMIC compressed in uniaxial strain: every node is
# held sideways, the bottom is fixed and the top moves down at 2 m/s for
# 10 us (2 % strain). The intact and failed strengths are equal (A = 1 GPa,
# B = 0.5), so once the cube yields its von Mises stress is A + B p at
# every output; the damage is the plastic strain over eps_fail = 0.1.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 4
7, 0.001, 0.001, 0.001, 4
8, 0, 0.001, 0.001, 4
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_CERAMIC
"ceramic"
1, 3000, 100e9
1e9, 0.5, 1e9, 0.5, 0.1, 0, 0, 0
150e9, 0, 0, 1e-9, 0, 0, 0, 0
*CURVE
"push velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -2, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-07
*TIME
1e-05
*END
