$ Gravity with the acceleration typed in field 3 (the added-mass switch).
*UNIT_SYSTEM
SI
*CURVE
"one"
1
0.0, 1.0
10.0, 1.0
*LOAD_GRAVITY
"g"
1, 1, -9.81, 0
*TIME
1e-5
*END
