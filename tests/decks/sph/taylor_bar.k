# The copper rod of examples/taylor_impact.k as SPH particles: radius
# 3.8 mm, 25.4 mm long, particles 0.95 mm apart, 190 m/s against the wall
# z = 0 (a wall of *SPH_DOMAIN); Johnson-Cook plasticity, the law of the
# hexahedral rod, which ends 17.35 mm long with a 7.12 mm foot after 60 us.
*UNIT_SYSTEM
SI
*PART
"copper rod"
1, 1
*MAT_JC
"OFHC copper"
1, 8960.0, 124.0e9, 0.34
90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0
383.0, 0.9
*GEOMETRY_PIPE
"rod"
1, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0254, 0.0038, 0.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1000
1, 1, 0.00095, 0.0, 0.0, 0.5, 0.5
*SPH_DOMAIN
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0, 0, 1, 0, 0, 0
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, -190.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*OUTPUT
20e-6, 1e-6, 20e-6
*TIME
60e-6
*END
