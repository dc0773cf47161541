# The free cube of gravity_cube.k (1000 kg) pushed along x by "*LOAD_FORCE"
# on a node set of its eight corners: F = 1000 N in all, a = F / M = 1 m/s^2,
# so node 7 moves by a t^2 / 2 = 5 mm and reaches 0.1 m/s at t = 0.1 s;
# load_force.out reports |F| = Fx = 1000 N and the work F x = 5 J. A second
# command without ID puts a zero force on node 1 along y; its rows carry its
# sequence number 2. The modulus of 4e7 Pa (that of gravity_cube.k) keeps
# the default step at 2.8 ms, 35 steps to the end, so the velocity of the half
# step stays within 2 % of a t.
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
*SET_NODE
"all"
         9
1, 2, 3, 4, 5, 6, 7, 8
*LOAD_FORCE
"push"
        11
         1         9         1         4       2.0         0       0.0       0.0
*LOAD_FORCE
""
         0         1         2         5       0.0         0       0.0      0.05
*CURVE
"force"
4
0.0, 500.0
1.0, 500.0
*CURVE
"none"
5
0.0, 0.0
1.0, 0.0
*OUTPUT_NODE
0, 7
*OUTPUT
0.0, 0.01
*TIME
0.1
*END
