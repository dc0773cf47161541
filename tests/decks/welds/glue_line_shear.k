# Two steel blocks (1 cm cubes) lie on each other, their meshes not joined.
# A bead of glue runs along y = 5 mm on the common face z = 0.01 from
# x = 1 mm to x = 9 mm (path 6), 4 mm wide: 5 glue points 2 mm apart, glued
# area 8 mm x 4 mm = 3.2e-5 m2. The glue (h 1 mm, E 1 GPa, density 1000,
# Poisson's ratio 0.3, strengths 20 and 10 MPa, fracture energies
# 1000 J/m2) ties the top face of the lower block (part 1) to the upper
# block (part 2). The lower block is held at its bottom face; the top face
# of the upper block is moved along x with 1 m/s (y and z held): the bead
# carries up to its shear strength times its area (320 N), then softens and
# breaks. A restart dump is written at 0.1 ms.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
11, 0, 0, 0.01
12, 0.01, 0, 0.01
13, 0.01, 0.01, 0.01
14, 0, 0.01, 0.01
15, 0, 0, 0.02
16, 0.01, 0, 0.02
17, 0.01, 0.01, 0.02
18, 0, 0.01, 0.02
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
1, 1
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*PATH
"bead"
6
0.001, 0.005, 0.01
0.009, 0.005, 0.01
*CONNECTOR_GLUE_LINE
"bead glue"
3
6, 1, 6, 2, 6, 0.0, 0.002, 0.004
0.001, 1000.0, 1e9, 0.3, 2e7, 1e7, 1000.0, 1000.0
*FUNCTION
"pull velocity"
5
1.0
*SET_NODE
"held face"
1
1, 2, 3, 4
*SET_NODE
"pulled face"
2
15, 16, 17, 18
*BC_MOTION
"held"
1
1, 1, 7, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pull"
2
1, 2, 5, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT
1.0, 2e-06, 1e-04
*TIME
3e-4
*END
