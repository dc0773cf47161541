# The bar of two 1 mm elastic cubes (E = 10 MPa, nu = 0) along x of
# bar_pulled_apart.k, free (no drive of its ends), raised to quadratic
# hexahedra: every node starts at
# vx = -0.25 + 1250 (x - 1 mm) m/s (-1.5 and 1 m/s at the ends). Failure
# type 3 at 0.2 % strain: the middle face splits with its edge and centre
# nodes and the halves fly apart. The result database lists the fragments
# every 2 us.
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
*CHANGE_P-ORDER
"raise"
6, 1, 2, 0
*PART
"bar"
1, 1
*PROP_DAMAGE_STRAIN
"splitting at 0.2 %"
1, 3
0, 0.002
*MAT_ELASTIC
"elastic"
1, 100, 1e7, 0.0, 1
*INITIAL_VELOCITY
6, 1, -0.25, 0.0, 0.0, 0.0, 0.0, 0.0
0.001, 0.0, 0.0, 1250.0, 0.0, 0.0
*OUTPUT_NODE
0, 7
0, 16
*OUTPUT
2e-06, 1e-06, 0, 1
*TIME
4e-05
*END
