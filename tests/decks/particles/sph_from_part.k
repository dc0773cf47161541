$ SPH-coupled water generated in the region of a part (two 10 mm cubes
$ moving at 10 m/s in x, spinning at 1000 rad/s about z): every particle
$ takes the velocity of the part's material at its position (the particles
$ inside the part stay: *INITIAL_STATE_PBLAST). The domain box cuts the part
$ at x = 15 mm.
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
1, 1
*MAT_ELASTIC
"soil"
1, 2000.0, 1.0e8, 0.3
*INITIAL_VELOCITY
6, 1, 10.0, 0.0, 0.0, 0.0, 0.0, 1000.0
0.01, 0.005, 0.0, 0.0, 0.0, 0.0
*PARTICLE_DOMAIN
         0         0       400       0.0       0.0       0.0       0.0       0.0
      -0.1      -0.1      -0.1     0.015       0.1       0.1
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SPH
"water"
         1
5                  1
*GEOMETRY_PART
"blocks"
         1         0
         1
*MAT_FLUID
"water"
         5    1000.0     2.2e9
*INITIAL_STATE_PBLAST
         0         0         0
*OUTPUT
      1e-4      1e-5
*TIME
       0.0
*END
