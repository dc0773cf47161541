# The cable cubes with four more materials that no part uses, for their
# report lines: a multi-layer orthotropic laminate (signs of the strain
# limits made tensile positive, compressive negative), a Hybrix core, a
# composite damage material and a fabric (unset damage strains 1e20).
*UNIT_SYSTEM
SI
*NODE
1, 0.000, 0.000, 0.000, 7
2, 0.001, 0.000, 0.000, 0
3, 0.001, 0.001, 0.000, 0
4, 0.000, 0.001, 0.000, 6
5, 0.000, 0.000, 0.001, 4
6, 0.001, 0.000, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.000, 0.001, 0.001, 1
9, 0.002, 0.000, 0.000, 7
10, 0.003, 0.000, 0.000, 0
11, 0.003, 0.001, 0.000, 0
12, 0.002, 0.001, 0.000, 6
13, 0.002, 0.000, 0.001, 4
14, 0.003, 0.000, 0.001, 0
15, 0.003, 0.001, 0.001, 0
16, 0.002, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 9, 10, 11, 12, 13, 14, 15, 16
*PART
"pulled"
1, 1
*PART
"pushed"
2, 1
*MAT_CABLE
"rope"
1, 1000.0, 1e6, 0.3
1e9, 10e9
*MAT_MULTILAYER_ORTHOTROPIC
"laminate"
3, 1600.0, 100e9, 10e9, 5e9, 0.3, 0
10e9, 5e9, 4e9, 0.3, 0.4, -0.02, 0.015, 1.0
2, 0.0, 90.0, 0, 0, 0, 0, 0
0
*MAT_HYBRIX
"core"
4, 500.0, 1e9, 0.3, 0, 0, 0
2e9, 0.1, 2.0, 0.5, 0.05, 0.2, 0.3, 0
*MAT_COMPOSITE_DAMAGE
"damage"
5, 1600.0, 100e9, 10e9, 10e9, 0.03, 0.03
0.3, 5e9, 3e9, 5e9, 0, 0, 1.5e9, 1.2e9
50e6, 200e6, 0, 250e6, 1e9, 70e6, 60e6, 60e6
0, 0, 0.05, 0, 0.99, 0.8, 3.0, 0
0, 2, 2, 2, 2, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0
*MAT_FABRIC
"fabric"
6, 800.0, 1e8, 0.3, 0, 0, 0
50e9, 0.01, 0, 0, 0, 5e6, 0, 0
0.0, 90.0, 0, 0, 0.3, 0.3, 0, 0
0.0, 0.0, 0.0, 0.0, 0.0
*CURVE
"pull velocity"
1
0.0, 0.0
5e-7, 1.0
1.0, 1.0
*SET_NODE
"pulled face"
2
2, 3, 6, 7
*SET_NODE
"pushed face"
3
10, 11, 14, 15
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
*BC_MOTION
"pushed face"
3
1, 3, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, -1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 2
*OUTPUT
1.0, 2.5e-07
*TIME
5e-06
*END
