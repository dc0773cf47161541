# The cube of jc_field_tension.k with *MAT_JC_FIELD whose Young's modulus
# is the field function 5, 2.1e11 (1 - 2000 X) Pa of the initial x
# coordinate X (m): negative at the integration points beyond X = 0.5 mm,
# an input error where the points are initialised.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.001, 0.0, 0.0, 0
3, 0.001, 0.001, 0.0, 0
4, 0.0, 0.001, 0.0, 6
5, 0.0, 0.0, 0.001, 4
6, 0.001, 0.0, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.0, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_JC_FIELD
"graded steel"
1, 7850.0, [crv(5)], 0.3
3e8, 2.0e8, 0.5
*FUNCTION_STATIC
"Young's modulus"
5
2.1e11*(1-2000*X)
*CURVE
"pull velocity"
1
0.0, 0.0
5e-6, 1.0
1.0, 1.0
*SET_NODE
"pulled face"
2
2, 3, 6, 7
*BC_MOTION
"pulled face"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0, 5e-06
*TIME
1e-04
*END
