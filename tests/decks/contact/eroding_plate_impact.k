# A steel sphere (R = 10 mm, 4340 steel) strikes a clamped 2024-T3 plate
# (60 x 60 x 5 mm, 24 x 24 x 2 hexahedra, Johnson-Cook damage with erosion)
# straight on at 300 m/s through a two-way "*CONTACT". Model and load are
# symmetric about x = 0 and y = 0, so the sphere must stay on its axis:
# its sideways speed stays below 0.2 m/s while the plate erodes under it
# (faces the erosion uncovers on either side of the crater face the sphere
# alike). It slows to about 220 m/s in 100 us.
*UNIT_SYSTEM
SI
*PARAMETER
v = 300.0
*PART
"plate"
1, 1
*PART
"ball"
2, 2
# 2024-T3, Johnson-Cook with JC damage and erosion
*PROP_DAMAGE_JC
"al damage"
1, 1
0.13, 0.13, -1.5, 0.011, 0.0, 1.0, 293.0, 775.0
*MAT_JC
"2024-T3"
1, 2770.0, 73.1e9, 0.33, 1
369.0e6, 684.0e6, 0.73, 0.0083, 1.7, 293.0, 775.0, 1.0
875.0, 0.9
*MAT_JC
"4340 steel"
2, 7850.0, 200.0e9, 0.29
792.0e6, 510.0e6, 0.26, 0.014, 1.03, 293.0, 1793.0, 1.0
477.0, 0.9
*COMPONENT_BOX
"plate"
1, 1, 24, 24, 2
-0.03, -0.03, -0.005, 0.03, 0.03, 0.0
*COMPONENT_SPHERE
"ball"
2, 2, 4
0.0, 0.0, 0.0105, 0.01, 0.0
*INITIAL_VELOCITY
"ball"
6, 2, 0.0, 0.0, [-%v], 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
# clamped edges: four strips of nodes at |x| = 30 mm or |y| = 30 mm
*GEOMETRY_BOX
"edge x-"
1, 0
-0.0301, -0.031, -0.006, -0.0299, 0.031, 0.001
*GEOMETRY_BOX
"edge x+"
2, 0
0.0299, -0.031, -0.006, 0.0301, 0.031, 0.001
*GEOMETRY_BOX
"edge y-"
3, 0
-0.031, -0.0301, -0.006, 0.031, -0.0299, 0.001
*GEOMETRY_BOX
"edge y+"
4, 0
-0.031, 0.0299, -0.006, 0.031, 0.0301, 0.001
*SET_GEOMETRY
"edges"
1
1, 2, 3, 4
*BC_MOTION
"clamp"
8, 1, 7
*CONTACT
"ball on plate"
1
6, 1, 6, 2, 0.0, 0.0, 0.0, 0.0
*OUTPUT
10e-6, 1e-6
*TIME
100e-6
*END
