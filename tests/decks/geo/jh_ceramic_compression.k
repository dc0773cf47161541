# A 1 mm cube of *MAT_JH_CERAMIC (silicon-carbide-like constants, no rate
# effect, no bulking) compressed in uniaxial strain at 5 m/s for 10 us. It
# yields at its Hugoniot elastic limit; the report shows phel, the pressure of
# the elastic Hugoniot at hel, and shel = 1.5 (hel - phel); afterwards the von
# Mises stress follows sigma_HEL (A h^N + D (B P*^M - A h^N)).
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 4
7, 0.001, 0.001, 0.001, 4
8, 0, 0.001, 0.001, 4
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_JH_CERAMIC
"ceramic"
1, 3215, 183e9
0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8
14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0
0, 0
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -5, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 2.5e-07
*TIME
1e-05
*END
