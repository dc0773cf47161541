$ One linear hexahedron whose element history lists an element set that
$ names the element sixteen times.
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
       1       1       1       2       3       4       5       6       7       8
*PART
"cube"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*SET_ELEMENT
"repeated"
         3
         1         1         1         1         1         1         1         1
         1         1         1         1         1         1         1         1
*OUTPUT_ELEMENT
         5         3
*TIME
 0.0000002
*END
