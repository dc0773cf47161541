$ Two linear tetrahedra; node 5 lies at an infinite x.
*NODE
1, 0.0, 0.0, 0.0
2, 1.0, 0.0, 0.0
3, 0.0, 1.0, 0.0
4, 0.0, 0.0, 1.0
5, [1e308*10], 0.0, -1.0
*ELEMENT_LTET
1, 1, 1, 2, 3, 4
2, 1, 1, 3, 2, 5
*PART
"tets"
1, 1
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*TIME
0.001
*END
