# A free elastic steel cube (one 10 mm hexahedron) at rest, pulled apart
# from time 0 by constant forces of 10 kN on each node of its faces z = 0
# and z = 10 mm: it vibrates about its stretched state (a peak elastic
# energy of 4 x 0.381 J, twice the static stretch), and the work of the
# forces is its elastic and kinetic energy at every row of energy.out, the
# first one included.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.01, 0.0, 0.0
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01
6, 0.01, 0.0, 0.01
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
"constant"
1
0.0, 1.0e4
1.0, 1.0e4
*LOAD_FORCE
1
0, 1, 3, 1, -1.0, 0, 0.0, 0.0
*LOAD_FORCE
2
0, 2, 3, 1, -1.0, 0, 0.0, 0.0
*LOAD_FORCE
3
0, 3, 3, 1, -1.0, 0, 0.0, 0.0
*LOAD_FORCE
4
0, 4, 3, 1, -1.0, 0, 0.0, 0.0
*LOAD_FORCE
5
0, 5, 3, 1, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
6
0, 6, 3, 1, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
7
0, 7, 3, 1, 1.0, 0, 0.0, 0.0
*LOAD_FORCE
8
0, 8, 3, 1, 1.0, 0, 0.0, 0.0
*OUTPUT
5e-5, 1e-7
*TIME
5e-5
*END
