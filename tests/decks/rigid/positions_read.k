# Node-position files, mode 1: at time 0 every node gets the velocity (P1 -
# P2) / dt of its lines in "p1.txt" and "p2.txt" (written by the test), so
# it moves by P1 - P2 in the first step and rests afterwards.
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 1, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT_NODE
0, 7
*OUTPUT
1e-6, 1e-6
*TIME
1e-5
*TOVRIK
         1         0         0         0         0         0         0         0
"p1.txt"
"p2.txt"
*END
