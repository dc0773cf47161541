# A quadratic tetrahedron (part 2) standing on a light linear hexahedron (part 1)
# with its own nodes on the plane z = 0.01, tied by one "*MERGE": the edge
# nodes of the tetrahedron's bottom face are tied nodes whose masters weigh
# less than their target, so the tetrahedron gets a smaller time-step factor.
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
13, 0, 0.01, 0.01
14, 0, 0, 0.02
15, 0.005, 0, 0.01
16, 0.005, 0.005, 0.01
17, 0, 0.005, 0.01
18, 0, 0, 0.015
19, 0.005, 0, 0.015
20, 0, 0.005, 0.015
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*ELEMENT_QTET
2, 2
11, 12, 13, 14, 15, 16, 17, 18, 19, 20
*PART
1, 2
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*MAT_ELASTIC
2, 785, 21e9, 0.3
*MERGE
"tet on block"
         6         2         6         1     1e-05
*TIME
1e-6
*END
