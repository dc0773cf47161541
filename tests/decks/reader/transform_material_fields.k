# Physical values of material records inside a "*TRANSFORM" block with a
# material offset of 100 and an other offset of 10: the material IDs move
# to 101 to 103 and the function of the initial stress to 15, but the
# moduli, Poisson's ratios and the pressure cut-off keep their values
# (pr12 0.3 and pr23 0.4 of the orthotropic cube, cut-off -1e5 Pa of the
# fluid, Ec 9e9 Pa and nuba 0.02 of the composite). Three free cubes at
# rest; the orthotropic one starts with sxx = 1e6 Pa.
*UNIT_SYSTEM
SI
*TRANSFORM
"block"
0.0, 0.0, 0.0, 0, 0, 0, 100, 10
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*NODE
1, 0.0, 0.0, 0.0
2, 0.01, 0.0, 0.0
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01
6, 0.01, 0.0, 0.01
7, 0.01, 0.01, 0.01
8, 0.0, 0.01, 0.01
11, 0.02, 0.0, 0.0
12, 0.03, 0.0, 0.0
13, 0.03, 0.01, 0.0
14, 0.02, 0.01, 0.0
15, 0.02, 0.0, 0.01
16, 0.03, 0.0, 0.01
17, 0.03, 0.01, 0.01
18, 0.02, 0.01, 0.01
21, 0.04, 0.0, 0.0
22, 0.05, 0.0, 0.0
23, 0.05, 0.01, 0.0
24, 0.04, 0.01, 0.0
25, 0.04, 0.0, 0.01
26, 0.05, 0.0, 0.01
27, 0.05, 0.01, 0.01
28, 0.04, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
3, 3, 21, 22, 23, 24, 25, 26, 27, 28
*PART
"orthotropic"
1, 1
*PART
"fluid"
2, 2
*PART
"composite"
3, 3
*MAT_ORTHOTROPIC
"laminate"
1, 1600.0, 140.0e9, 10.0e9, 5.0e9, 0.3, 0.4
*INITIAL_MATERIAL_DIRECTION_VECTOR
"fibres along x"
0, 6, 1
1.0, 0.0, 0.0, 0.0, 1.0, 0.0
*MAT_FLUID
"water"
2, 1000.0, 2.2e9, 1.0e-3, -1.0e5
0.0
*MAT_COMPOSITE
"tape"
3, 1600.0, 130.0e9, 9.0e9, 9.0e9
0.02, 0.02, 0.4, 5.0e9, 3.0e9, 5.0e9
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.05, 0.99
0.5, 2.0, 0.0, 1.0, 4.0, 4.0, 4.0, 4.0
*FUNCTION
"sxx"
5
1.0e6
*INITIAL_STRESS_FUNCTION
6, 1, 5
0
*TRANSFORM_END
1
*OUTPUT
1.0e-6, 1.0e-7
*TIME
1.0e-6
*END
