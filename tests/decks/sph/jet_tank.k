# A jet fills a tank. A reservoir of 8 x 4 x 4 waiting particles 0.025 m
# apart (x 0 to 0.2, z 0.4 to 0.5) is emitted along +x at 1 m/s through
# its face x = 0.2: one layer of 16 particles (0.25 kg) every 0.025 s, the
# first before the first step, all 2 kg by 0.2 s. The jet falls into a
# pool 0.1 m deep in a tank 0.6 m x 0.1 m with walls of "*SPH_DOMAIN" on
# four sides and the bottom; gravity 9.81 m/s^2 down z. Sound speed 22 m/s,
# Classic formulation.
*UNIT_SYSTEM
SI
*PART
"jet"
1, 1
*PART
"pool"
2, 1
*MAT_FLUID
"water"
1, 1000, 4.84e5, 0, 0, 0, 0
0
*GEOMETRY_BOX
"reservoir"
1, 0
0.0, 0.0, 0.4, 0.2, 0.1, 0.5
*GEOMETRY_BOX
"pool"
2, 0
0.0, 0.0, 0.0, 0.6, 0.1, 0.1
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1
1, 1, 0.025
2, 2, 0.025
*SPH_EMITTER
1, 1, 1.0
*SPH_DOMAIN
0.0, 0.0, 0.0, 0.6, 0.1, 0.0
1, 1, 1, 1, 1, 0
*LOAD_GRAVITY
"earth"
3, 1, 0, 0
*CURVE
"g"
1
0.0, 9.81
10.0, 9.81
*OUTPUT
0.1, 0.01
*TIME
0.5
*END
