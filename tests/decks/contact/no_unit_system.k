# Two linear hexahedra of steel in contact with the automatic penalty
# stiffness, but without the unit system that stiffness needs.
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
11, 0, 0, 0.011
12, 0.01, 0, 0.011
13, 0.01, 0.01, 0.011
14, 0, 0.01, 0.011
15, 0, 0, 0.021
16, 0.01, 0, 0.021
17, 0.01, 0.01, 0.021
18, 0, 0.01, 0.021
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
1, 1
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*CONTACT
"block contact"
        12
         6         1         6         2       0.2
*TIME
1e-5
*END
