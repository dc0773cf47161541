# A hole trimmed inside a "*TRANSFORM" block that scales by 2 about the
# origin: the block scales the hole's diameter, length and padding with the
# point of its table. A steel plate of 20 x 20 x 2 linear hexahedra (20 x
# 20 x 2 mm, volume 800 mm^3) outside the block gets a hole of diameter
# 1.5 mm (3 mm) and length 1 mm (2 mm) started at (5, 5, 1) mm, scaled to
# the centre (10, 10, 2) mm of the top face; without an axis in the table
# it runs along the inward normal -z through the plate: pi 1.5^2 2 = 14.1
# mm^3 is removed. The plate is free and at rest.
*UNIT_SYSTEM
SI
*PART
"plate"
1, 1
*MAT_ELASTIC
"steel"
1, 7850.0, 210.0e9, 0.3
*COMPONENT_BOX
"plate"
1, 1, 20, 20, 2
0.0, 0.0, 0.0, 0.02, 0.02, 0.002
*TRANSFORM
"scaled"
2.0, 2.0, 2.0, 0, 0, 0, 0, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*TABLE
"hole position"
101, 3
0.005, 0.005, 0.001
*TRIM_HOLE
"drill"
1
6, 1, 101, 0.0015, 0.001, 0.0
*TRANSFORM_END
1
*OUTPUT
1.0e-6, 1.0e-7
*TIME
1.0e-6
*END
