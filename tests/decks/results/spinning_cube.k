# One elastic steel cube (10 mm) spinning about z at 300 rad/s about its
# centre while it vibrates along its own x axis (initial velocity gradient
# dvx/dx = 100 /s). By 1 ms it has turned 0.3 rad; the stress axes turn with
# it, trailing its edges by half the turn (the vibration pattern precesses).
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
6, 1, 0, 0, 0, 0, 0, 300
0.005, 0.005, 0.005, 100, 0, 0
*OUTPUT
1e-4, 1e-4
*TIME
1e-3
*END
