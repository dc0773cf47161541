$ Two free nodes joined by a spring whose force curve has the largest
$ integer ID; the second node starts at 1 m/s away from the first.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
*CONNECTOR_SPRING
1, 1, 2, 2.0, fcn(2147483647), 0.0, 0.0, 0
*CURVE
"spring force"
2147483647
-1.0, -100.0
1.0, 100.0
*INITIAL_VELOCITY
0, 2, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
1.0, 0.001
*TIME
0.01
*END
