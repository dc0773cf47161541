# Two steel blocks (1 cm cubes) lie on each other, their meshes not joined.
# One spot weld at the centre of the common face z = 0.01 (stiffness 1e7 N/m,
# normal strength 1000 N, shear strength 800 N, fracture energies 0.1 J)
# holds them: the lower block is held at its bottom face, the upper one
# pulled up at its top face with 1 m/s. The weld carries the pull up to its
# normal strength (at an opening of 0.1 mm) and breaks at 0.2 mm. A restart
# dump is written at 0.1 ms.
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
*TABLE
"weld points"
3, 4
1, 0.005, 0.005, 0.01
*CONNECTOR_SPOT_WELD
"centre weld"
5
7, -100, 3, 0.0, 0.0, 0.0
0.0, 0.002, 0.001, 1e7, 1000.0, 800.0, 0.1, 0.1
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
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 1, 0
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
