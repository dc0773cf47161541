# Initial stress from functions on a 1 m elastic steel cube: stress XX of
# -1e6 Pa given twice in mode 1 (added), so that it doubles; stress XY from a
# function of the initial x coordinate, 2e5 (1 + X) Pa, replaces the zero of
# the start (mode 0). The first rows of element.out hold these stresses at
# the integration points.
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
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*FUNCTION
"stress"
1
-1e6
*FUNCTION
"shear along x"
2
2e5*(1+X)
*INITIAL_STRESS_FUNCTION
6, 1, 1, 0, 0, 0, 0, 0
1
*INITIAL_STRESS_FUNCTION
6, 1, 1, 0, 0, 0, 0, 0
1
*INITIAL_STRESS_FUNCTION
6, 1, 0, 0, 0, 2, 0, 0
0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0
*TIME
1e-9
*END
