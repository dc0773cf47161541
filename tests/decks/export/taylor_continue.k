# The rod exported at 30 us, continued for the remaining 30 us.
*UNIT_SYSTEM
SI
*INCLUDE
quentar_state1.k
*PART
"copper rod"
1, 1
*MAT_JC
"OFHC copper"
1, 8960.0, 124.0e9, 0.34
90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0
383.0, 0.9
*BC_SYMMETRY
7, 0, 0, 0, 0.0
*OUTPUT_NODE
0, 183
*OUTPUT_ELEMENT
4, 1
*OUTPUT
5.0e-6, 0.5e-6
*TIME
30.0e-6
*END
