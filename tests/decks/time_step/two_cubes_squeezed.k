$ Two elastic 10 mm cubes squeezed from both ends at 5 m/s, over 10^4
$ steps at the default step factor: they vibrate freely and keep their
$ energy (the step their size alone gave took 0.025 J to 3435 J) and
$ share it equally between elastic and kinetic on average.
*UNIT_SYSTEM
SI
*NODE
1, 0.00, 0.00, 0.00
2, 0.01, 0.00, 0.00
3, 0.02, 0.00, 0.00
4, 0.00, 0.01, 0.00
5, 0.01, 0.01, 0.00
6, 0.02, 0.01, 0.00
7, 0.00, 0.00, 0.01
8, 0.01, 0.00, 0.01
9, 0.02, 0.00, 0.01
10, 0.00, 0.01, 0.01
11, 0.01, 0.01, 0.01
12, 0.02, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 7, 8, 11, 10
2, 1, 2, 3, 6, 5, 8, 9, 12, 11
*PART
"soil block"
1, 1, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*MAT_ELASTIC
"soil"
1, 2000.0, 1.0e9, 0.3
*SET_NODE
"left face"
1
1, 4, 7, 10
*SET_NODE
"right face"
2
3, 6, 9, 12
*INITIAL_VELOCITY
1, 1, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*INITIAL_VELOCITY
1, 2, -5.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*OUTPUT
0.0, 1e-3
*TIME
0.1
*END
