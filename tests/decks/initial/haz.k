# Heat-affected zone: a 1 m Johnson-Cook cube (part 1, the base material)
# stands on a wide weld slab (part 2, z from -1 to 0). The fusion boundary is
# the outer surface of the slab; a point of the cube at height z lies z above
# it and gets f1 = curve 1 at z (0.5 + 0.1 z) as its bounding value and the
# damage 0 + (1 - 0) f2 with f2 = curve 2 at z (0.3 (1 - z / 3)).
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
11, -5, -5, -1
12, 6, -5, -1
13, 6, 6, -1
14, -5, 6, -1
15, -5, -5, 0
16, 6, -5, 0
17, 6, 6, 0
18, -5, 6, 0
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"base"
1, 1
*PART
"weld"
2, 1
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3
4.0e8, 3.0e8, 0.3
*CURVE
"bounding value"
1
0.0, 0.5
5.0, 1.0
*CURVE
"damage"
2
0.0, 0.3
3.0, 0.0
*INITIAL_STATE_HAZ
6, 2, 6, 1, 1, 2
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0
*TIME
1e-9
*END
