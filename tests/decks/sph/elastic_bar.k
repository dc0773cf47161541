# A steel bar 50 mm long (part 1, particles 1 mm apart, 4 x 4 in the
# section) moves at 10 m/s against the wall x = 0; walls on the four long
# sides keep it in uniaxial strain. Elastic wave theory: stress
# -rho c v = -471 MPa behind a front running at c = 6001 m/s; the wave
# comes back from the free end and the bar leaves the wall at 2 L / c =
# 16.7 us at 10 m/s. State files every 4 us.
*UNIT_SYSTEM
SI
*MAT_ELASTIC
"steel"
1, 7850, 210e9, 0.3
*PART
"bar"
1, 1
*GEOMETRY_BOX
"bar"
1, 0
0.0, 0.0, 0.0, 0.05, 0.004, 0.004
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1000
1, 1, 0.001, 0.0, 0.0, 1.0, 1.0
*SPH_DOMAIN
0.0, 0.0, 0.0, 0.0, 0.004, 0.004
1, 1, 1, 0, 1, 1
*INITIAL_VELOCITY
6, 1, -10.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*OUTPUT
4e-6, 1e-7, 4e-6
*TIME
20e-6
*END
