# The water column of tank.k in a tank 0.1 m x 0.1 m: 1 m deep, particles
# 0.05 m apart (2 x 2 x 20 = 80), walls of "*SPH_DOMAIN" on the four sides
# and the bottom, gravity 9.81 m/s^2 down z. The walls mirror the column
# across its sides, so it settles as the wider column of tank.k: the
# bulk modulus gives a sound speed of 10 sqrt(g H) (31.3 m/s); Classic
# formulation with alpha = beta = 0.5. Gravity grows smoothly (half a
# cosine) over 0.6 s, some five periods of the column's first acoustic
# mode, so the column settles without ringing; by 1 s the pressure at depth
# d is rho g d.
*UNIT_SYSTEM
SI
*PART
"water"
1, 1
*MAT_FLUID
"water"
1, 1000, 9.81e5, 0, 0, 0, 0
0
*GEOMETRY_BOX
"water column"
1, 0
0.0, 0.0, 0.0, 0.1, 0.1, 1.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 1
1, 1, 0.05
*SPH_DOMAIN
0.0, 0.0, 0.0, 0.1, 0.1, 0.0
1, 1, 1, 1, 1, 0
*LOAD_GRAVITY
"earth"
3, 1, 0, 0
*CURVE
"g"
1
0.00, 0.0000
0.05, 0.1671
0.10, 0.6571
0.15, 1.4366
0.20, 2.4525
0.25, 3.6355
0.30, 4.9050
0.35, 6.1745
0.40, 7.3575
0.45, 8.3734
0.50, 9.1529
0.55, 9.6429
0.60, 9.8100
10.0, 9.81
*OUTPUT
0.1, 0.01
*TIME
1.0
*END
