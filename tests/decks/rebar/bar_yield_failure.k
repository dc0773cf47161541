# Yield and failure of free bars (d = 10 mm, 0.1 m long, no host): each
# bar is held at its first node and pulled along its axis at 1 m/s after a
# short ramp. Bar 1 hardens on its curve (500 MPa, slope 100 MPa) and never
# fails; bar 2 fails once its plastic work per volume reaches Wc = 5 MJ/m^3;
# bar 3 has the strain-rate factor (1 + rate / 1)^0.05.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.1, 0.0, 0.0, 5
3, 0.0, 0.1, 0.0, 7
4, 0.1, 0.1, 0.0, 5
5, 0.0, 0.2, 0.0, 7
6, 0.1, 0.2, 0.0, 5
*ELEMENT_REBAR
       1       1       1       2
       2       2       3       4
       3       3       5       6
*PART
"hardening bar"
1, 1, 0, 0.01
*PART
"failing bar"
2, 2, 0, 0.01
*PART
"rate bar"
3, 3, 0, 0.01
*MAT_REBAR
"hardening steel"
1, 7850.0, 200e9
9
*MAT_REBAR
"failing steel"
2, 7850.0, 200e9
9, 0.0, 0.0, 5e6
*MAT_REBAR
"rate steel"
3, 7850.0, 200e9
9, 0.05, 1.0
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
*SET_NODE
"pulled ends"
2
2, 4, 6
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
"hardening"
1, -8, 0.05, 0.0, 0.0
*OUTPUT_SENSOR
"failing"
2, -8, 0.05, 0.1, 0.0
*OUTPUT_SENSOR
"rate"
3, -8, 0.05, 0.2, 0.0
*OUTPUT
1.0, 5e-5
*TIME
2e-03
*END
