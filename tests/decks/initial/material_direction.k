# Material directions of a one-element-thick plate of two hexahedra (1 x 1 x
# 0.1 m each). Part 1 is wrapped with the axis x from an origin below the
# plate at a ply angle of 90 degrees: e3 is the plate normal +z, e1 = +y and
# e2 = -x. Part 2 takes the vectors a = (0, 1, 0) and b = (0, 0, 1): e1 = +y,
# e2 = +z, e3 = +x. Both commands write each element's e1 and e2 to
# material_direction.out.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 0.1
6, 1, 0, 0.1
7, 1, 1, 0.1
8, 0, 1, 0.1
9, 2, 0, 0
10, 2, 1, 0
11, 2, 0, 0.1
12, 2, 1, 0.1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 2, 9, 10, 3, 6, 11, 12, 7
*PART
"wrapped"
1, 1
*PART
"vectors"
2, 1
*MAT_METAL
"steel"
1, 7850.0, 2.1e11, 0.3
3
*CURVE
"yield stress"
3
0.0, 1e9
1.0, 1e9
*INITIAL_MATERIAL_DIRECTION_WRAP
"ply"
0, 6, 1
0.5, 0.5, -1.0, 1.0, 0.0, 0.0, 90.0, 1
*INITIAL_MATERIAL_DIRECTION_VECTOR
"vectors"
0, 6, 2
0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1
*TIME
1e-9
*END
