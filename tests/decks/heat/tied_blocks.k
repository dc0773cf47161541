# Two cubes (edge 0.01 m, m c = 3.5325 J/K each) with their own nodes on the
# plane z = 0.01, tied by one "*MERGE" (slave part 2 above, master part 1
# below). The upper cube starts at 400, the lower at 300; heat crosses the
# tied nodes by the conductivity of the cubes until both reach 350, and no
# heat is created or lost on the way.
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
"lower"
1, 1
*PART
"upper"
2, 1
*PROP_THERMAL
1, 0.0, 450.0, 2.0e4, 0.9, 300.0, 0.0, 1
*MAT_ELASTIC
"steel"
1, 7850.0, 2.0e9, 0.3, 0, 1
*INITIAL_TEMPERATURE
6, 1, 0, 300.0
*INITIAL_TEMPERATURE
6, 2, 0, 400.0
*MERGE
"glued plane"
         6         2         6         1     1e-05
*OUTPUT
1.0, 0.0025
*TIME
0.05
*END
