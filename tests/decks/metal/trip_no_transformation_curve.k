# The TRIP cube of metal/trip_tension.k without its transformation curve
# (position 27 = 0): the curve look-up answers 0 on the host and on the
# device alike, so the device run gives the CPU run's histories.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.001, 0.0, 0.0, 0
3, 0.001, 0.001, 0.0, 0
4, 0.0, 0.001, 0.0, 6
5, 0.0, 0.0, 0.001, 4
6, 0.001, 0.0, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.0, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*PROP_THERMAL
"austenite"
3, 0.0, 500.0, 40.0, 0.9, 300.0
*PROP_THERMAL
"martensite"
4, 0.0, 500.0, 40.0, 0.9, 300.0
*MAT_TRIP
"two-phase steel"
1, 7850.0, 2.1e11, 0.3
0.0, 1.28836737, 1.0e-8, 0.0, 4.30680742, 1.0e-8, 10.0, 0.0
0.0, 9.30685282, 1.0e-8, 0.0, 14.30685282, 1.0e-8, 5.0, 0.0
200.0, 0.0, 1.0, 1.0, 0, 0.0, 3, 4
0.2
*CURVE
"transformation curve"
7
0.0, 10.0
500.0, 0.01
*CURVE
"pull velocity"
1
0.0, 0.0
5e-6, 0.1
1.0, 0.1
*SET_NODE
"pulled face"
2
2, 3, 6, 7
*BC_MOTION
"pulled face"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0, 5e-05
*TIME
1e-03
*END
