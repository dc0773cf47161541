# A Johnson-Cook steel cube (1 mm) pulled at 1 m/s to a plastic strain of
# about 0.1 without heat conduction: the plastic work heats its points, and
# the part's thermal energy m c dT in part.out is the Taylor-Quinney share
# 0.9 of the plastic work.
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
*PROP_THERMAL
3, 0.0, 450.0, 0.0, 0.9, 293.0, 0.0, 1
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3, 0, 3
4.0e8, 3.0e8, 0.3, 0.0, 0.0, 293.0, 1800.0, 1.0
450.0, 0.9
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
