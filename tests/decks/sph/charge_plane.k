# A square explosive charge 0.1 m wide in the x-y plane (the two-dimensional
# SPH module, formulation field 24), lit at its centre: the detonation
# front runs out at 6930 m/s and reaches the corners after 10 us; the burnt
# particles carry the JWL pressure of their density and chemical energy
# (7 GJ/m^3, 4.29 MJ/kg) and the gas expands into the void around it.
# Particles 5 mm apart (20 x 20 = 400).
*UNIT_SYSTEM
SI
*PART
"charge"
1, 1, 1
*MAT_FLUID
"explosive"
1, 1630.0, 1.0e10, 0, 0, 0, 0
0
*EOS_JWL
1, 3.712e11, 3.231e9, 4.15, 0.95, 0.3, 7.0e9
*GEOMETRY_BOX
"charge"
1, 0
-0.05, -0.05, 0.0, 0.05, 0.05, 0.0
*DETONATION_POINT_COORDINATE
0.0, 0.0, 0.0, 0.0, 6930.0, 0.0, 0.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 24
1, 1, 0.005, 0.0, 0.0, 0.5, 0.5
*OUTPUT
4e-6, 1e-6, 1.0
*TIME
24e-6
*END
