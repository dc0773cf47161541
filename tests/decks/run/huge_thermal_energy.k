# The hexahedron of one_hex.k at rest, of 7.85 kg (a thousand times the
# density of steel) with heat capacity 1 J/(kg K) at 1e308 K: each value is
# finite, but its thermal energy, 7.85e308 J, is not, while the internal and
# kinetic energies stay finite.
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*PROP_THERMAL
1, 0.0, 1.0, 1.0, 0.9, 300.0, 0.0, 1
*MAT_ELASTIC
1, 7.85e6, 210e9, 0.3, 0, 1
*INITIAL_TEMPERATURE
100, 0, 0, 1e308
*TIME
1e-4
*END
