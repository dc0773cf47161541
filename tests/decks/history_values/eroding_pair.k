# Two hexahedra; the stiff one is given 2.147e9 m/s away from the soft one and
# both erode in the first step: element.out keeps finite rows for the eroded
# points of element 1.
*NODE
1, 0, 0, 0, 7
2, 0.01, 0, 0, 7
3, 0.01, 0.01, 0, 7
4, 0, 0.01, 0, 7
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
9, 0, 0, 0.02
10, 0.01, 0, 0.02
11, 0.01, 0.01, 0.02
12, 0, 0.01, 0.02
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 5, 6, 7, 8, 9, 10, 11, 12
*PART
"soft"
1, 1
*PART
"hammer"
2, 2
*MAT_ELASTIC
"soft"
1, 1000.0, 1.0e6, 0.3
*MAT_ELASTIC
"stiff"
2, 7850.0, 2.1e11, 0.3
*INITIAL_VELOCITY
6, 2, 0.0, 0.0, 2147483647, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0, 1.0e-7
*TIME
6.0e-6
*END
