# A steel disc (part 2, radius 3 mm, elastic) hits a plate (part 1, 16 mm
# wide and 2 mm thick, Johnson-Cook with Johnson-Cook damage: a particle
# fails at 10 % plastic strain) at 600 m/s in the x-y plane (the
# two-dimensional SPH module, formulation field 24) and cuts through it.
# With the fragment list on, every result state lists the fragments of the
# intact particles: the two halves of the plate, the disc and the few
# particles that fly off. Particles 0.5 mm apart; result states every 4 us.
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
"disc"
2, 7850.0, 210.0e9, 0.3
*PART
"plate"
1, 1
*PART
"disc"
2, 2
*GEOMETRY_BOX
"plate"
1, 0
-0.008, 0.0, 0.0, 0.008, 0.002, 0.0
*GEOMETRY_SPHERE
"disc"
2, 0
0.0, 0.0055, 0.0, 0.003
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 24
1, 1, 0.0005, 0.0, 0.0, 1.0, 1.0
2, 2, 0.0005, 0.0, 0.0, 1.0, 1.0
*INITIAL_VELOCITY
6, 2, 0.0, -600.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*OUTPUT
4e-6, 1e-6, 0.0, 1
*TIME
16e-6
*END
