# A TRIP steel cube without a temperature of its own whose austenite
# reference temperature is 0: the points would start at 0, where the flow
# stresses divide by the temperature (0/0 for a1_0 = 0). The set-up refuses
# it, naming the material (line 24) and the element.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.001, 0.0, 0.0
3, 0.001, 0.001, 0.0
4, 0.0, 0.001, 0.0
5, 0.0, 0.0, 0.001
6, 0.001, 0.0, 0.001
7, 0.001, 0.001, 0.001
8, 0.0, 0.001, 0.001
*ELEMENT_SOLID
7, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*PROP_THERMAL
3, 0.0, 500.0, 40.0, 0.9, 0.0
*MAT_TRIP
"two-phase steel"
1, 7850.0, 2.1e11, 0.3
0.0, 1.28836737, 1.0e-8, 0.0, 4.30680742, 1.0e-8, 10.0, 0.0
0.0, 9.30685282, 1.0e-8, 0.0, 14.30685282, 1.0e-8, 5.0, 0.0
200.0, 0.0, 1.0, 1.0, 7, 0.0, 3, 3
0.2
*CURVE
"transformation curve"
7
0.0, 10.0
500.0, 0.01
*TIME
1e-6
*END
