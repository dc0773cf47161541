# A free elastic hexahedron (10 mm) at rest whose density (1e200 kg/m^3) makes the
# determinant of its inertia overflow: part.out's spin columns read 0, the mass
# column 0.1e195 kg written with a three-digit exponent.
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
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 1e200, 210e9, 0.3
*TIME
1e-5
*END
