# One free steel hexahedron (1 mm) stretched along x, with a springback
# phase after 1 us whose tolerance is 0: its displacement change can never
# settle, so the phase ends after its largest number of samples with a
# warning and the run ends normally. States only at the start and the end.
*NODE
1, 0, 0, 0
2, 0.001, 0, 0
3, 0.001, 0.001, 0
4, 0, 0.001, 0
5, 0, 0, 0.001
6, 0.001, 0, 0.001
7, 0.001, 0.001, 0.001
8, 0, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*INITIAL_VELOCITY
6, 1, 0, 0, 0, 0, 0, 0
0.0005, 0, 0, 2, 0, 0
*SPRINGBACK
    0.0    1.0e-9
*OUTPUT
1.0, 1e-3, 1.0
*TIME
1e-06
*END
