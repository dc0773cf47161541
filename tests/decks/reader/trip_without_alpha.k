# A TRIP steel whose alpha of the initial austenite flow stress is 0: the
# flow stress asinh(exp(b + a/T))/alpha would not be finite, so the set-up
# refuses it (line 9 holds alpha1_0 in field 3).
*UNIT_SYSTEM
SI
*MAT_TRIP
"TRIP steel"
1, 7800.0, 200.0e9, 0.3
0.0, -20.0, 0.0, 0.0, -18.0, 1.0e-8, 5.0, 0.0
0.0, -19.0, 1.0e-8, 0.0, -17.0, 1.0e-8, 5.0, 0.0
600.0, 0.01, 1.0, 1.0, 0, 0.0, 0, 0
0.0, 1.0
*TIME
1.0e-6
*END
