# Two free elastic cubes of 1 m^3, 10 m apart, each above its own 10 kg TNT
# charge 5 m below its bottom face; each "*LOAD_AIR_BLAST" loads only its
# own cube, and only the second command asks for the time offset. The
# second cube's blast is shifted so that it arrives at time 0; the first
# cube keeps its clock and is reached only after the arrival time (about
# 5.3 ms), so its bottom nodes stay at rest until then.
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
11, 10, 0, 0
12, 11, 0, 0
13, 11, 1, 0
14, 10, 1, 0
15, 10, 0, 1
16, 11, 0, 1
17, 11, 1, 1
18, 10, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"on time"
1, 1
*PART
"shifted"
2, 1
*MAT_ELASTIC
"stiff"
         1    1000.0     1.0e9       0.3
*LOAD_AIR_BLAST
"first charge"
         1
         6         1      10.0       0.5       0.5      -5.0         0         0
         0         0       0.0       0.0
*LOAD_AIR_BLAST
"second charge"
         2
         6         2      10.0      10.5       0.5      -5.0         0         0
         1         0       0.0       0.0
*OUTPUT_NODE
0, 3
0, 13
*OUTPUT
0.0, 0.0005
*TIME
0.008
*END
