# A 1 mm cube of *MAT_MULTILAYER_ORTHOTROPIC (E1 100 GPa, E2 = E3 10 GPa,
# no Poisson coupling, plies at 0 and 90 degrees) with its frame along x,
# pulled along x at 1 m/s. It is a bar of E1 until the strain along the
# 0-degree ply reaches eps_t = 0.3 %; from then on (erode 0) its points keep
# only a hydrostatic stress from the smallest normal stiffness.
*UNIT_SYSTEM
SI
*NODE
1, 0.000, 0.000, 0.000, 7
2, 0.001, 0.000, 0.000, 0
3, 0.001, 0.001, 0.000, 0
4, 0.000, 0.001, 0.000, 6
5, 0.000, 0.000, 0.001, 4
6, 0.001, 0.000, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.000, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"laminate"
1, 1
*MAT_MULTILAYER_ORTHOTROPIC
"laminate"
1, 1600.0, 100e9, 10e9, 5e9, 0, 0
10e9, 5e9, 4e9, 0, 0, 0.003, 0.004, 0
2, 0.0, 90.0, 0, 0, 0, 0, 0
0
*INITIAL_MATERIAL_DIRECTION_VECTOR
"axes 1"
0, 6, 1
1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0
*CURVE
"pull velocity"
1
0.0, 0.0
5e-7, 1.0
1.0, 1.0
*SET_NODE
"pulled faces"
2
2, 3, 6, 7
*BC_MOTION
"pulled faces"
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
1.0, 2.5e-07
*TIME
6e-06
*END
