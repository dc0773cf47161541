# A soft hexahedron with forming output started at 1e308 m/s: the kinetic energy
# is infinite after the first step and the run ends with that error; the
# results written before it (the wall thickness of the run-away state among
# them) must not fail.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.002, 0, 0
3, 0.002, 0.002, 0
4, 0, 0.002, 0
5, 0, 0, 0.001
6, 0.002, 0, 0.001
7, 0.002, 0.002, 0.001
8, 0, 0.002, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"sheet"
1, 1
*MAT_ELASTIC
1, 1000, 1000, 0.3
*INITIAL_VELOCITY
6, 1, 1e308, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT_FORMING
1
*OUTPUT
1e-4, 1e-4
*TIME
1e-4
*END
