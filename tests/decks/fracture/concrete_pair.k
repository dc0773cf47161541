# Two 1 mm cubes of *MAT_CONCRETE at rest sharing a face: the concrete
# splits (failure type 3 of its preset), so the four shared nodes get copies
# and the split faces carry cohesion with the fracture energy K_c = 100 J/m^2
# and the strength f_t = 4 MPa.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0, 0.001, 0, 0
3, 0, 0.001, 0.001, 0
4, 0, 0, 0.001, 0
5, 0.001, 0, 0, 0
6, 0.001, 0.001, 0, 0
7, 0.001, 0.001, 0.001, 0
8, 0.001, 0, 0.001, 0
9, 0.002, 0, 0, 0
10, 0.002, 0.001, 0, 0
11, 0.002, 0.001, 0.001, 0
12, 0.002, 0, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
2, 1, 5, 9, 10, 6, 8, 12, 11, 7
*PART
"concrete"
1, 1
*MAT_CONCRETE
"concrete"
1, 2400, 10e9
15e9, 25e9, 40e6, 1e9, 0.1, 0, 4e6, 40e6
0, 0, 1e6, 1e6, 0, 0, 0, 0
100
*TIME
1e-06
*END
