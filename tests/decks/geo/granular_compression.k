# A 1 mm cube of *MAT_GRANULAR (sand-like) compressed in uniaxial strain at
# 0.5 m/s for 100 us (5 % strain), then unloaded at the same rate for
# 20 us. On loading the pressure follows curve 1 of the compaction,
# p = 1 GPa c, and the von Mises stress is held to curve 2, 0.6 p; on
# unloading the pressure drops along the bulk line K (c_max - c).
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 4
7, 0.001, 0.001, 0.001, 4
8, 0, 0.001, 0.001, 4
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_GRANULAR
"sand"
1, 1800, 1e9, 0.3
1, 2, 0, 0, 0, 0
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*CURVE
"pressure over compaction"
1
0.0, 0.0
1.0, 1e9
*CURVE
"strength over pressure"
2
0.0, 0.0
1e9, 0.6e9
*CURVE
"load and unload"
6
0.0, 1.0
1e-4, 1.0
1.0001e-4, -1.0
1.0, -1.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 6, -0.5, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-06
*TIME
0.00012
*END
