# An elastic steel cube (one 10 mm hexahedron) standing at rest on its face
# y = 0, whose nodes a constraint code of *NODE holds, under gravity in -y
# from time 0: it sags and vibrates about its weighted state, and the work
# of gravity is its elastic and kinetic energy at every row of energy.out,
# the first one included.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.01, 0.0, 0.0, 7
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01, 7
6, 0.01, 0.0, 0.01, 7
7, 0.01, 0.01, 0.01
8, 0.0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"steel"
1, 7850, 2.1e11, 0.3
*CURVE
"g"
1
0.0, -9.81
1.0, -9.81
*LOAD_GRAVITY
"down"
2, 1
*OUTPUT
5e-5, 1e-7
*TIME
5e-5
*END
