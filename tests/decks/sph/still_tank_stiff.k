# Still water of a stiff fluid (K = 2e6 Pa, sound speed 44.7 m/s) for 5 s:
# a column 0.8 m deep in a tank 0.08 m x 0.08 m (walls of "*SPH_DOMAIN" on
# the four sides and the bottom), particles 0.04 m apart (2 x 2 x 20 = 80),
# in the default formulation. Gravity grows over 0.5 s (half a cosine) and
# then stays: the water stays at rest, the pressure at depth d is rho g d
# and the internal energy that of the compressed column,
# (rho g)^2 A H^3 / (6 K) = 0.02627 J. A step of a fluid this stiff changes
# the density of still water by less than its last single-precision digit.
*UNIT_SYSTEM
SI
*PART
"water"
1, 1
*MAT_FLUID
"water"
1, 1000, 2.0e6, 0, 0, 0, 0
0
*GEOMETRY_BOX
"water column"
1, 0
0.0, 0.0, 0.0, 0.08, 0.08, 0.8
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 0
1, 1, 0.04
*SPH_DOMAIN
0.0, 0.0, 0.0, 0.08, 0.08, 0.0
1, 1, 1, 1, 1, 0
*LOAD_GRAVITY
"earth"
3, 1, 0, 0
*CURVE
"g"
1
0.000000, 0.000000
0.041667, 0.167134
0.083333, 0.657145
0.125000, 1.436641
0.166667, 2.452500
0.208333, 3.635493
0.250000, 4.905000
0.291667, 6.174507
0.333333, 7.357500
0.375000, 8.373359
0.416667, 9.152855
0.458333, 9.642866
0.500000, 9.810000
100.000000, 9.810000
*OUTPUT
0.05, 0.01, 1.0
*TIME
5.0
*END
