# A rigid steel block of one linear hexahedron (200 x 100 x 50 mm, 7.85 kg)
# moving freely at (1, 2, 0) m/s. Its nodes carry an eighth of the mass each,
# so its inertia about the centre is M (b^2 + c^2) / 4 and so on; the report
# keeps each diagonal entry 0.1 % of the way towards the largest one. No
# force acts: the body keeps its momentum.
*NODE
1, 0, 0, 0
2, 0.2, 0, 0
3, 0.2, 0.1, 0
4, 0, 0.1, 0
5, 0, 0, 0.05
6, 0.2, 0, 0.05
7, 0.2, 0.1, 0.05
8, 0, 0.1, 0.05
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"block"
1, 1
*MAT_RIGID
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 1, 1, 2, 0, 0, 0, 0
0.1, 0.05, 0.025, 0, 0, 0
*OUTPUT
1e-4, 1e-4
*TIME
1e-3, 0.9, 0, 1e-5
*END
