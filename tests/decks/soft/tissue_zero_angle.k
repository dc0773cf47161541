# *MAT_TISSUE_DISPERSED with two fibre families and a separation angle of 0:
# the set-up of the material states stops with message 104.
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
*MAT_TISSUE_DISPERSED
"tissue"
1, 1000, 1e5, 0, 0, 0, 0
0, 0, 1e8, 0, 0, 0, 0, 0
0, 1e5, 1.0, 0, 2, 0, 1, 0
0
*TIME
0.001
*END
