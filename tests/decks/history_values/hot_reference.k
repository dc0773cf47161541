# A Johnson-Cook hexahedron (1 mm) at rest whose thermal reference temperature
# is 1e308: its thermal energy (-3.5e305 J) is beyond the single-precision
# range, and part.out's part row holds the same value as the model row.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.001, 0.0, 0.0
3, 0.001, 0.001, 0.0
4, 0.0, 0.001, 0.0
5, 0.0, 0.0, 0.001
6, 0.001, 0.0, 0.001
7, 0.001, 0.001, 0.001
8, 0.0, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*PROP_THERMAL
3, 0.0, 450.0, 0.0, 0.9, 1e308, 0.0, 1
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3, 0, 3
4.0e8, 3.0e8, 0.3, 0.0, 0.0, 293.0, 1800.0, 1.0
450.0, 0.9
*TIME
1e-05
*END
