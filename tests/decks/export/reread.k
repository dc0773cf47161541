# The model exported at the first restart dump, continued as a new run.
*INCLUDE
quentar_state1.k
*PART
1, 1
2, 1
*MAT_JC
1, 8960.0, 124.0e9, 0.34
90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0
383.0, 0.9
*OUTPUT
1e-6, 2.5e-7
*OUTPUT_NODE
0, 109
*OUTPUT_ELEMENT
4, 20
*OUTPUT_ELEMENT
4, 10
*TIME
7e-6
*END
