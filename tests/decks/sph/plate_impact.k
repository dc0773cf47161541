# A steel ball (part 2, radius 3 mm, elastic) hits a thin plate (part 1,
# 16 x 16 x 2 mm, Johnson-Cook with Johnson-Cook damage: a particle fails
# at 10 % plastic strain) at 600 m/s and passes through it. With the
# fragment list on, every result state lists the fragments of the intact
# particles: the holed plate, the ball and the few particles of its nose
# that fly off ahead of it.
# Particles 1 mm apart, Solid SPH; result states every 4 us.
*UNIT_SYSTEM
SI
*MAT_JC
"plate"
1, 2700.0, 70.0e9, 0.33, 1.0
300.0e6, 100.0e6, 0.3, 0.01, 1.0, 293.0, 900.0, 1.0
900.0, 0.9
*PROP_DAMAGE_JC
"plate damage"
1, 1, 0, 0.0, 0.0
0.1, 0.0, 0.0, 0.0, 0.0, 1.0, 293.0, 900.0
*MAT_ELASTIC
"ball"
2, 7850.0, 210.0e9, 0.3
*PART
"plate"
1, 1
*PART
"ball"
2, 2
*GEOMETRY_BOX
"plate"
1, 0
-0.008, -0.008, 0.0, 0.008, 0.008, 0.002
*GEOMETRY_SPHERE
"ball"
2, 0
0.0, 0.0, 0.0055, 0.003
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1000
1, 1, 0.001, 0.0, 0.0, 1.0, 1.0
2, 2, 0.001, 0.0, 0.0, 1.0, 1.0
*INITIAL_VELOCITY
6, 2, 0.0, 0.0, -600.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*OUTPUT
4e-6, 1e-6, 0.0, 1
*TIME
12e-6
*END
