# A steel block of 2 x 2 x 2 hexahedra (1 m a side, part 2) names the
# volume of a water part (part 1): one particle per element at its centroid,
# 0.125 m^3 and 125 kg each, smoothing length 1.6 x 0.5 m.
*UNIT_SYSTEM
SI
*MAT_FLUID
"water"
1, 1000, 2.2e9, 0, 0, 0, 0
0
*MAT_ELASTIC
"steel"
2, 7850, 210e9, 0.3
*PART
"water"
1, 1
*PART
"block"
2, 2
*COMPONENT_BOX
"block"
         1         2         2         2         2         0         0
       0.0       0.0       0.0       1.0       1.0       1.0
*GEOMETRY_PART
"block volume"
1, 0
2
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 0
1, 1, 0.5
*END
