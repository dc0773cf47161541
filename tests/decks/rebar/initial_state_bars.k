# *INITIAL_STATE_REBAR: two free bars of the same failing steel (d = 10 mm,
# 0.1 m long, Wc = 5 MJ/m^3), held at one end and pulled along their axis
# at 1 m/s. Bar 1 starts fresh. Bar 2 starts with reference length 0.2 m
# (twice the section), plastic strain 0.01 and damage 0.5: it yields at
# the curve's stress at 0.01 with twice the force and fails after half the
# plastic work. A first line for bar 2 is overridden by the second; a line
# for bar 99 names no bar.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.1, 0.0, 0.0, 5
3, 0.0, 0.1, 0.0, 7
4, 0.1, 0.1, 0.0, 5
*ELEMENT_REBAR
       1       1       1       2
       2       1       3       4
*PART
"failing bars"
1, 1, 0, 0.01
*MAT_REBAR
"failing steel"
1, 7850.0, 200e9
9, 0.0, 0.0, 5e6
*CURVE
"yield"
9
0.0, 500e6
1.0, 600e6
*CURVE
"pull velocity"
1
0.0, 0.0
1e-4, 1.0
1.0, 1.0
*INITIAL_STATE_REBAR
         2      0.02       0.3       0.9      0.05       0.0       0.0       0.0
         2      0.01       0.2       0.5      0.01       0.0       0.0       0.0
        99      0.01       0.2       0.9      0.05       0.0       0.0       0.0
*SET_NODE
"pulled ends"
2
2, 4
*BC_MOTION
"pulled ends"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_SENSOR
"fresh"
1, -8, 0.05, 0.0, 0.0
*OUTPUT_SENSOR
"started"
2, -8, 0.05, 0.1, 0.0
*OUTPUT
1.0, 2e-5
*TIME
1.6e-03
*END
