# The first step of a rate-dependent model: an irregular hexahedron of
# Johnson-Cook steel of the field version (A = 10 kPa, B = 0, C = 1, reference rate 100 1/s) held
# at nodes 1, 4, 5, 8 and pulled at nodes 2, 3, 6, 7 by 1 mm/s. Its true
# strain rates stay near 1 1/s, far below the reference rate, so the rate
# factor is 1 and every point flows at A from its first plastic step. The
# first step, which evaluates the stress at time 0 before anything has
# moved, forms no rate from the rounding of its zero increment.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 0
2, [1e-3/3*3.1], [1e-4/7], 0.0, 0
3, [1e-3/3*3.2], [1e-3/3*2.9], [1e-4/9], 0
4, [1e-4/11], [1e-3/3*3.05], 0.0, 0
5, 0.0, [1e-4/13], [1e-3/3*2.95], 0
6, [1e-3/3*3.1], 0.0, [1e-3/3*3.15], 0
7, [1e-3/3*3.2], [1e-3/3*3.1], [1e-3/3*3.05], 0
8, [1e-4/17], [1e-3/3*2.9], [1e-3/3*3.1], 0
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_JC_FIELD
"steel"
1, 7850.0, 2.1e11, 0.3
1.0e4, 0.0, 1.0, 1.0, 0.0, 293.0, 1800.0, 100.0
*CURVE
"pull"
1
0.0, 1e-3
1.0, 1e-3
*SET_NODE
"pulled"
2
2, 3, 6, 7
*SET_NODE
"held"
1
1, 4, 5, 8
*BC_MOTION
"held"
1
1, 1, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0, 1e-9
*TIME
1.5e-6
*END
