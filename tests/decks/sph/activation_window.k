# A block of water (part 1: 4 x 4 x 4 particles 0.025 m apart, 1 kg) is
# thrown at (0.5, 0, -1) m/s above a pool 0.1 m deep (part 2: 24 x 4 x 4
# particles) in a tank 0.6 m x 0.1 m with walls of "*SPH_DOMAIN" on four
# sides and the bottom; gravity 9.81 m/s^2 down z. The block's geometry is
# active from 0.02 s to 0.08 s only: it waits at rest in place before,
# falls for 0.06 s, and is switched off in flight. Sound speed 22 m/s,
# Classic formulation.
*UNIT_SYSTEM
SI
*PART
"block"
1, 1
*PART
"pool"
2, 1
*MAT_FLUID
"water"
1, 1000, 4.84e5, 0, 0, 0, 0
0
*GEOMETRY_BOX
"block"
1, 0
0.2, 0.0, 0.3, 0.3, 0.1, 0.4
*GEOMETRY_BOX
"pool"
2, 0
0.0, 0.0, 0.0, 0.6, 0.1, 0.1
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1
1, 1, 0.025
2, 2, 0.025
*INITIAL_VELOCITY
6, 1, 0.5, 0.0, -1.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*ACTIVATE_ELEMENT
"block in flight"
1, 9, 1, 0.02, 0.08, 0.0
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
0.01, 0.002
*TIME
0.12
*END
