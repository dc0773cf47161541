# The model exported at the first restart dump, continued as a new run.
*INCLUDE
quentar_state1.k
*PART
1, 1
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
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
