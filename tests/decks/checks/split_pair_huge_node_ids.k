$ Two concrete cubes sharing a face, split at their shared nodes (failure
$ type 3), two of which have IDs near a billion: the splitting set-up must
$ size its tables by the node count.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0, 0.001, 0, 0
3, 0, 0.001, 0.001, 0
4, 0, 0, 0.001, 0
5, 0.001, 0, 0, 0
999999999, 0.001, 0.001, 0, 0
999999998, 0.001, 0.001, 0.001, 0
8, 0.001, 0, 0.001, 0
9, 0.002, 0, 0, 0
10, 0.002, 0.001, 0, 0
11, 0.002, 0.001, 0.001, 0
12, 0.002, 0, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 5, 999999999, 2, 4, 8, 999999998, 3
2, 1, 5, 9, 10, 999999999, 8, 12, 11, 999999998
*PART
"concrete"
1, 1
*MAT_CONCRETE
"concrete"
1, 2400, 10e9
15e9, 25e9, 40e6, 1e9, 0.1, 0, 4e6, 40e6
0, 0, 1e6, 1e6, 0, 0, 0, 0
100
*TIME
1e-06
*END
