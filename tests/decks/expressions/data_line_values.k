$ One elastic cube whose data lines hold expressions: each one has a value.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, [0.004/4], 0.0, 0.0
3, 0.001, 0.001, 0.0
4, 0.0, 0.001, 0.0
5, 0.0, 0.0, 0.001
6, 0.001, 0.0, 0.001
7, 0.001, 0.001, 0.001
8, 0.0, 0.001, 0.001
*ELEMENT_LHEX
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*MAT_ELASTIC
1, [7800.0*log(exp(1))], 210.0e9, 0.3
*PART
1, 1
*INITIAL_VELOCITY
0, 7, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*OUTPUT
[2e-6/2], 1.0e-7
*TIME
[1.0e-6*2], [0.9/2]
*END
