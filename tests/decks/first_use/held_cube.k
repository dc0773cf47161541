$ A steel cube standing on its face y = 0, whose nodes a constraint code of
$ *NODE holds in y, under gravity in x and y.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 2
2, 0.01, 0.0, 0.0, 2
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01, 2
6, 0.01, 0.0, 0.01, 2
7, 0.01, 0.01, 0.01
8, 0.0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"steel"
1, 7850, 2.1e11, 0.3
*CURVE
"g"
1
0.0, 9.81
1.0, 9.81
*LOAD_GRAVITY
"down"
2, 1
*LOAD_GRAVITY
"sideways"
1, 1
*OUTPUT_NODE
0, 1
0, 7
*OUTPUT
1e-4, 1e-5
*TIME
1e-3
*END
