# Two rigid steel blocks (200 x 100 x 50 mm, 7.85 kg each) 1 m apart, merged
# into one rigid body of 15.7 kg moving at (1, 2, 0) m/s: kinetic energy
# 39.25 J, all of it rigid-body energy.
*NODE
1, 0, 0, 0
2, 0.2, 0, 0
3, 0.2, 0.1, 0
4, 0, 0.1, 0
5, 0, 0, 0.05
6, 0.2, 0, 0.05
7, 0.2, 0.1, 0.05
8, 0, 0.1, 0.05
9, 1.0, 0, 0
10, 1.2, 0, 0
11, 1.2, 0.1, 0
12, 1.0, 0.1, 0
13, 1.0, 0, 0.05
14, 1.2, 0, 0.05
15, 1.2, 0.1, 0.05
16, 1.0, 0.1, 0.05
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 9, 10, 11, 12, 13, 14, 15, 16
*PART
"front block"
1, 1
*PART
"rear block"
2, 1
*MAT_RIGID
1, 7850, 210e9, 0.3
*SET_PART
"both blocks"
5
1, 2
*RIGID_BODY_MERGE
"one body"
5
*INITIAL_VELOCITY
6, 1, 1, 2, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*INITIAL_VELOCITY
6, 2, 1, 2, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT
1e-4, 1e-4
*TIME
5e-4, 0.9, 0, 1e-5
*END
