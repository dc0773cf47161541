# Two steel bars of square section standing on an edge (section diagonal
# 10 mm, length 40 mm, one element each) cross at right angles: the upper
# bar (part 2, the slave side) runs along x, the lower one (part 1, the
# master side) along y, 0.2 mm apart where their edges cross. The upper bar
# moves down at 10 m/s. No node of either bar meets a face of the other,
# so only the edge-to-edge contact of the "*CONTACT_LEGACY" definition
# (edge sharpness threshold 30 degrees) can push them apart.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, -0.02, -0.005
2, -0.005, -0.02, 0.0
3, 0.0, -0.02, 0.005
4, 0.005, -0.02, 0.0
5, 0.0, 0.02, -0.005
6, -0.005, 0.02, 0.0
7, 0.0, 0.02, 0.005
8, 0.005, 0.02, 0.0
11, -0.02, 0.0, 0.0052
12, -0.02, 0.005, 0.0102
13, -0.02, 0.0, 0.0152
14, -0.02, -0.005, 0.0102
15, 0.02, 0.0, 0.0052
16, 0.02, 0.005, 0.0102
17, 0.02, 0.0, 0.0152
18, 0.02, -0.005, 0.0102
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
1, 1
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.0
*INITIAL_VELOCITY
6, 2, 0, 0, -10.0, 0, 0, 0
0, 0, 0, 0, 0, 0
*CONTACT_LEGACY
         5         6         2         6       0.0       0.0       0.0       0.0
         1       0.0         0         0       0.0       0.0      30.0         0
         0         0         0
*OUTPUT
1.0, 2e-06
*TIME
0.0001
*END
