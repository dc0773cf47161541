$ A meshed box from y = -1e308 used as a part geometry.
*MAT_ELASTIC
2, 7850, 210e9, 0.3
*PART
2, 2
*COMPONENT_BOX
         1         2         2         2         2         0         0
       0.0    -1e308       0.0       1.0       1.0       1.0
*GEOMETRY_PART
1, 0
2
