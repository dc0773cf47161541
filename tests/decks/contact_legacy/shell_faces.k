# Two rigid shells side by side (part 1, the master side of a
# "*CONTACT_LEGACY" definition) under a steel cube (part 2, the slave side).
# The second shell runs through the shared edge 2-3 in the same direction
# as the first: the face normals are not consistently oriented.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0.02, 0, 0
6, 0.02, 0.01, 0
11, 0.002, 0.002, 0.001
12, 0.008, 0.002, 0.001
13, 0.008, 0.008, 0.001
14, 0.002, 0.008, 0.001
15, 0.002, 0.002, 0.007
16, 0.008, 0.002, 0.007
17, 0.008, 0.008, 0.007
18, 0.002, 0.008, 0.007
*ELEMENT_SHELL
       1       1       1       2       3       4
       2       1       2       3       6       5
*ELEMENT_SOLID
3, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
1, 2
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*MAT_RIGID
2, 7850, 210e9, 0.3
*CONTACT_LEGACY
         3         6         2         6       0.0       0.0       0.0       0.0
         1       0.0         0         0       0.0       0.0       0.0         0
         0         0         0
*TIME
1e-6
*END
