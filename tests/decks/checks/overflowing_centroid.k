$ Linear tetrahedra far out: x of node 2 plus x of node 5 exceeds the largest
$ number, so the centroid x of element 2 is infinite. Element 3 lies on
$ element 1 (nodes 6 to 9 repeat nodes 1 to 4): one overlapping pair.
*NODE
       1             0.0             0.0             0.0
       2         1.7e308             0.0             0.0
       3             0.0             1.0             0.0
       4             0.0             0.0             1.0
       5         1.7e308             0.0            -1.0
       6             0.0             0.0             0.0
       7         1.7e308             0.0             0.0
       8             0.0             1.0             0.0
       9             0.0             0.0             1.0
*ELEMENT_LTET
       1       1       1       2       3       4
       2       1       1       3       2       5
       3       1       6       7       8       9
*PART
"tets"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*TIME
     0.001
*END
