# The two cubes and the charge of air_blast_shadow.k with diffraction up to
# level 2: the wave reaches the near cube's side faces around the edges of
# its bottom face (level 1) and the far cube around the near cube (levels 1
# and 2), so the far cube, hidden from the charge, is set in motion too.
# The element step (5.7 ms) would take the 20 ms run in four steps; the
# largest step of 1 ms follows the pulses.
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
11, 0, 0, 2
12, 1, 0, 2
13, 1, 1, 2
14, 0, 1, 2
15, 0, 0, 3
16, 1, 0, 3
17, 1, 1, 3
18, 0, 1, 3
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"near"
1, 1
*PART
"far"
2, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e7       0.3
*LOAD_AIR_BLAST
"charge below"
         7
       100         0      10.0       0.5       0.5      -5.0         0         2
         0         0       0.0       0.0
*OUTPUT_NODE
0, 7
0, 17
*OUTPUT
0.0, 0.001
*TIME
0.02, 0.0, 0.0, 0.001
*END
