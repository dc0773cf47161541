# Random initial yield stress bounded to one value: a 1 mm Johnson-Cook cube
# (A = 4e8 Pa, B = 3e8 Pa, n = 0.3) draws Weibull yield stresses (scale 1e8
# Pa, modulus 2) clamped to the bounds 2e8 .. 2e8 Pa, which replace A. Held
# at x = 0 and pulled at 1 m/s at x = 1 mm, it flows at 2e8 + 3e8 ep^0.3 at
# every point.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 5
2, 0.001, 0, 0, 5
3, 0.001, 0.001, 0, 5
4, 0, 0.001, 0, 5
5, 0, 0, 0.001, 5
6, 0.001, 0, 0.001, 5
7, 0.001, 0.001, 0.001, 5
8, 0, 0.001, 0.001, 5
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_JC
1, 7850, 210e9, 0.3
4.0e8, 3.0e8, 0.3
*CURVE
"pull velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"held end"
1
1, 4, 5, 8
*SET_NODE
"pulled end"
2
2, 3, 6, 7
*BC_MOTION
"held end"
1
1, 1, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled end"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*INITIAL_YIELD_STRESS_RANDOM
6, 1, 1e8, 2.0, 2e8, 2e8, 0.0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-07
*TIME
2e-06
*END
