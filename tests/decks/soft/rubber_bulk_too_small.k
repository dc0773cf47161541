# *MAT_MOONEY_RIVLIN whose bulk modulus (1 Pa) is below 2 (C1 + C2): the
# equivalent Poisson's ratio is negative and set-up stops with message 220.
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 0
6, 0.001, 0, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0, 0.001, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_MOONEY_RIVLIN
"rubber"
1, 1000, 1, 0, 0, 0, 0
5e5, 1e5
*TIME
0.001
*END
