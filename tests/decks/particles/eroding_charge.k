$ Two 10 mm cubes of a reactive explosive, moving at 10 m/s in x and spinning
$ at 1000 rad/s about z, erode at the first step (erosion time step 1 s)
$ and become explosive particles of the part's reserve block.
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
"charge"
1, 1, 0, 0.0, 0.0, 1.0, 0.0, 0.0, 1000
*MAT_LEE_TARVER
"explosive"
1, 1900, 3.5e9, 0, 0, 0, 0
2e8, 0, 1, 7.8e13, -5.0e9, 11.3, 1.13, 0.8938
6.5467e11, 7.1236e9, 4.45, 1.2, 0.35, 6.9e9, 0, 0
0.01, 0.667, 0.667, 0.333, 0, 0, 1e7, 1
1, 0, 1, 1, 2, 1e-4, 0, 0
*INITIAL_VELOCITY
6, 1, 10.0, 0.0, 0.0, 0.0, 0.0, 1000.0
0.01, 0.005, 0.005, 0.0, 0.0, 0.0
*PARTICLE_DOMAIN
         0         0         1       0.0       0.0       0.0       0.0       0.0
      -0.1      -0.1      -0.1       0.1       0.1       0.1
         1         1         1         1         1         1
         0       0.0         0
*OUTPUT
      2e-5      1e-6
*TIME
      1e-4
*END
