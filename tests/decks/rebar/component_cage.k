# A rebar cage from *COMPONENT_REBAR in an elastic block (0.2 x 0.1 x 0.1 m,
# two linear hexahedra, E = 30 GPa, nu = 0, held laterally): a flat grid
# of 3 x 2 planes (N1 = 2, N2 = 1, N3 = 0) from (0.02, 0.02, 0.05) to
# (0.18, 0.08, 0.05) with segments of at most 0.05 m, so one interior
# node per interval: 13 nodes (IDs 13 to 25) and 14 bars (IDs 1 to 14).
# The block is pulled along x by 15 um (strain 7.5e-5): the bars along x
# carry E eps, the bars along y nothing.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0, 0, 5
2, 0.1, 0, 0, 5
3, 0.2, 0, 0, 5
4, 0.0, 0.1, 0, 5
5, 0.1, 0.1, 0, 5
6, 0.2, 0.1, 0, 5
7, 0.0, 0, 0.1, 5
8, 0.1, 0, 0.1, 5
9, 0.2, 0, 0.1, 5
10, 0.0, 0.1, 0.1, 5
11, 0.1, 0.1, 0.1, 5
12, 0.2, 0.1, 0.1, 5
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 7, 8, 11, 10
2, 1, 2, 3, 6, 5, 8, 9, 12, 11
*COMPONENT_REBAR
"flat cage"
7, 2, 2, 1, 0, 0
0.02, 0.02, 0.05, 0.18, 0.08, 0.05, 0.05

*PART
"concrete"
1, 1
*PART
"cage"
2, 2, 0, 0.008
*MAT_ELASTIC
"concrete"
1, 2400.0, 30e9, 0.0
*MAT_REBAR
"steel"
2, 7850.0, 200e9
3
*CURVE
"yield"
3
0.0, 500e6
1.0, 600e6
*CURVE
"pull velocity"
1
0.0, 0.0
1e-3, 0.005
3e-3, 0.005
4e-3, 0.0
1.0, 0.0
*SET_NODE
"held end"
1
1, 4, 7, 10
*SET_NODE
"pulled end"
2
3, 6, 9, 12
*BC_MOTION
"held end"
1
1, 1, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled end"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_SENSOR
"x bar"
1, -8, 0.06, 0.02, 0.05
*OUTPUT_SENSOR
"y bar"
2, -8, 0.18, 0.035, 0.05
*OUTPUT_NODE
0, 25
*OUTPUT
1.0, 2e-4
*TIME
6e-03
*END
