$ One linear hexahedron in part 2000000000, a part no *PART defines.
*UNIT_SYSTEM
SI
*NODE
       1             0.0             0.0             0.0
       2             1.0             0.0             0.0
       3             1.0             1.0             0.0
       4             0.0             1.0             0.0
       5             0.0             0.0             1.0
       6             1.0             0.0             1.0
       7             1.0             1.0             1.0
       8             0.0             1.0             1.0
*ELEMENT_SOLID
1, 2000000000, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TIME
     0.001
*END
