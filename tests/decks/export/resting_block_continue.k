# The resting block exported at 0.5 ms with its contact state, continued.
*UNIT_SYSTEM
SI
*INCLUDE
quentar_state1.k
*PART
"plate"
1, 1
*PART
"block"
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*CURVE
"unit"
1
0.0, 1.0
1.0, 1.0
*SET_NODE
"plate"
1
1, 2, 3, 4, 5, 6, 7, 8
*BC_MOTION
"driven plate"
1
1, 1, 4, 0, 0, 0, 0.0, 0.0
0, 3, 1, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*LOAD_GRAVITY
"g"
         3         3         0         0
*CURVE
"g"
3
0.0, 1000.0
1.0, 1000.0
*CONTACT
"friction"
        7
         6         1         6         2       0.2
0, 1e-9
*OUTPUT
1.0, 1e-5
*TIME
0.0005
*END
