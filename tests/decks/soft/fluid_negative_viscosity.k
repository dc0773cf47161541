# *MAT_FLUID with a negative viscosity: set-up stops with message 171 at the
# viscosity field (line 1, field 4).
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
*MAT_FLUID
"water"
1, 1000, 2.2e9, -1.0, 0, 0, 0
0
*TIME
0.001
*END
