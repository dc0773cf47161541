# A linear hexahedron (part 1) with a linear tetrahedron (part 2) on its top
# face, both elastic steel, pulled apart by their initial velocities.
# Result states every 1 us, history rows every 0.25 us (that is, every step)
# and a restart dump every 3 us into up to nine dump files; 10 us in all.
# Function 7 draws a random number at every output of its file. A curve
# history of 2 t and a collection of the x coordinates of part 1 add rows.
*NODE
101, 0, 0, 0
102, 0.01, 0, 0
103, 0.01, 0.01, 0
104, 0, 0.01, 0
105, 0, 0, 0.01
106, 0.01, 0, 0.01
107, 0.01, 0.01, 0.01
108, 0, 0.01, 0.01
109, 0.005, 0.005, 0.02
*ELEMENT_SOLID
10, 1, 101, 102, 103, 104, 105, 106, 107, 108
20, 2, 105, 106, 107, 109
*PART
1, 1
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 2, 0, 0, 1, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
1e-6, 2.5e-7, 3e-6
0, 0, 0, 0, 9
*FUNCTION
"draws"
7
rnd
*FUNCTION
"twice t"
8
2*t
*FUNCTION
"node x"
9
x
*OUTPUT_USER
"pulse"
         1time                                             0         3
twice                                            8         3
*OUTPUT_USER_COLLECTION
"nodes"
         3         1         1
         6         1         0         9         0         0         0         0
*TIME
1e-5
*END
