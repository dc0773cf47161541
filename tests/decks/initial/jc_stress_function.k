# Initial stress from functions on a 1 m Johnson-Cook steel cube at its
# reference temperature: stress XX 120 MPa, YY and ZZ -15 MPa and the shear
# XY 20 MPa, a mean stress of 30 MPa beside the deviator XX 90 MPa, YY and ZZ
# -45 MPa (von Mises 139 MPa, below the yield stress A). The model's start
# sets the pressure from its state; the set-up fits the volumes of the
# points to the given pressure, so the first rows of element.out hold the
# whole given stress at every point.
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
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3
4.0e8, 3.0e8, 0.3
*FUNCTION
"stress xx"
1
1.2e8
*FUNCTION
"stress yy and zz"
2
-1.5e7
*FUNCTION
"shear"
3
2e7
*INITIAL_STRESS_FUNCTION
6, 1, 1, 2, 2, 3, 0, 0
0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0
*TIME
1e-9
*END
