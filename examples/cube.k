# One linear hexahedron of steel with a load curve and a function of time.
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*TIME
1e-3
*CURVE
42
0, 0
1, 10
2, 10
*FUNCTION
7
sin(t*1000)
*END
