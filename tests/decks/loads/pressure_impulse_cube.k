# The free cube of pressure_cube.k with its bottom pressure of 100 Pa
# written as a function that also evaluates the buried-charge load (times
# 0): the pressure load then records the nodal impulse it delivers. Each
# corner of the bottom face takes a quarter of the 100 N; node.out shows the
# impulse intensity of node 1 as its force times the time over its area.
# The modulus of 4e7 Pa keeps the default step at 2.8 ms, 35 steps to the end,
# so the impulse, booked to the end of the step before, stays within 5 %.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     4.0e7       0.3
*SET_FACE
"bottom"
         5
1, 2, 3, 4
*LOAD_PRESSURE
"under"
        21
         3         5         6       1.0       0.0       0.0         0
*FUNCTION
"p with the buried-charge mark"
6
100+0*mine_dry(1.0, 0.5, 0.5, -10.0, 0.0)
*OUTPUT_NODE
0, 1
0, 7
*OUTPUT
0.0, 0.01
*TIME
0.1
*END
