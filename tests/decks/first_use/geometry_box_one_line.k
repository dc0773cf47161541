$ A box whose corners stand on its first line.
*UNIT_SYSTEM
SI
*GEOMETRY_BOX
"g"
1, 0, 0, 0, 0.2, 0.4, 0.1
*TIME
1e-5
*END
