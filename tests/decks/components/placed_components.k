# Where components land: the same box (0.1 x 0.2 x 0.3 m from the local
# origin, centre of gravity (0.05, 0.1, 0.15) in its own axes) three times.
# Part 1 in the fixed coordinate system 4 (origin (1, 2, 3), axes x' = z,
# y' = x, z' = y): centre (1.1, 2.15, 3.05). Part 2 in a "*TRANSFORM" block
# that shifts by 10 m along x: centre (10.05, 0.1, 0.15). Part 3 in the same
# block but in system 4: the block does not move it, centre (1.1, 2.15, 3.05).
# Part 4, a bolt in system 4 (head along the system's y axis, which is
# global x): its axis runs through (1, 2, 3) along global x. Part 5, a bolt
# in the node-based system 6 whose first two nodes lie 10 m apart along x:
# its axis runs 5 m along the system's x axis, the head towards -y.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 10, 0, 0
3, 0, 10, 0
*PART
"in system 4"
1, 1
*PART
"shifted"
2, 1
*PART
"in system 4 within the block"
3, 1
*PART
"bolt"
4, 1
*PART
"bolt by nodes"
5, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e5       0.3
*COORDINATE_SYSTEM_FIXED
"rotated"
4, 1.0, 2.0, 3.0, 0, 0
0, 0, 1, 1, 0, 0
*COMPONENT_BOX
1, 1, 1, 2, 3, 4, 0
0.0, 0.0, 0.0, 0.1, 0.2, 0.3
*COMPONENT_BOLT
4, 4, 0, 0, 0, 4, 0
0.012, 0.040, 0.020, 0.0, 0.0, 0.0
*COORDINATE_SYSTEM_NODE
"by nodes"
6, 1, 2, 3
*COMPONENT_BOLT
5, 5, 0, 0, 0, 6, 0
0.012, 0.040, 0.020, 0.0, 0.0, 0.0
*TRANSFORM
shift
0, 0, 0
0, 0, 0, 10, 0, 0
*COMPONENT_BOX
2, 2, 1, 2, 3, 0, 0
0.0, 0.0, 0.0, 0.1, 0.2, 0.3
*COMPONENT_BOX
3, 3, 1, 2, 3, 4, 0
0.0, 0.0, 0.0, 0.1, 0.2, 0.3
*TRANSFORM_END
1
*TIME
0.001
*END
