# Two 1 mm cubes of *MAT_FOAM (E = 10 MPa, nu = 0, tensile cut-off 1 GPa)
# pulled in uniaxial strain at 1 m/s for 40 microseconds (4 % strain), each
# with a strain damage property failing at 2 % largest principal strain:
# the cube of part 1 with element erosion (failure type 1), the cube of
# part 2 with zero stress (failure type 0). At 2 % the first cube is eroded
# for material failure; the second loses its axial stress and stays in the
# model carrying nothing.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 4
7, 0.001, 0.001, 0.001, 4
8, 0, 0.001, 0.001, 4
11, 0.002, 0, 0, 7
12, 0.003, 0, 0, 7
13, 0.003, 0.001, 0, 7
14, 0.002, 0.001, 0, 7
15, 0.002, 0, 0.001, 4
16, 0.003, 0, 0.001, 4
17, 0.003, 0.001, 0.001, 4
18, 0.002, 0.001, 0.001, 4
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"eroding"
1, 1
*PART
"zero stress"
2, 2
*PROP_DAMAGE_STRAIN
"erosion at 2 %"
1, 1
0, 0.02
*PROP_DAMAGE_STRAIN
"zero stress at 2 %"
2, 0
0, 0.02
*MAT_FOAM
"foam, eroding"
1, 100, 1e7, 0.0, 1, 0, 0
7, 1e9, 0
*MAT_FOAM
"foam, zero stress"
2, 100, 1e7, 0.0, 2, 0, 0
7, 1e9, 0
*CURVE
"crush strength"
7
0.0, 1e6
1.0, 1e6
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"tops"
2
5, 6, 7, 8, 15, 16, 17, 18
*BC_MOTION
"pull"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 1.0, 0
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
1.0, 1e-06
*TIME
4e-05
*END
