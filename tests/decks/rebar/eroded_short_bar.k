# Free bars (d = 10 mm, no host) at rest: a long bar (0.1 m, ID 21, part 4)
# with a critical step near 2e-5 s and a short one (0.01 m, ID 37, part 9,
# listed second) near 2e-6 s. Part 9 erodes below 5e-6 s: the short bar is
# eroded in the first step, after which the long bar alone sets the rebar
# time step.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.1, 0.0, 0.0
3, 0.0, 0.1, 0.0
4, 0.01, 0.1, 0.0
*ELEMENT_REBAR
      21       4       1       2
      37       9       3       4
*PART
"long bar"
4, 1, 0, 0.01
*PART
"short bar"
9, 1, 0, 0.01, 0.0, 5e-6
*MAT_REBAR
"steel"
1, 7850.0, 200e9
8
*CURVE
"yield"
8
0.0, 500e6
1.0, 600e6
*OUTPUT
1.0, 1e-5
*TIME
2e-04
*END
