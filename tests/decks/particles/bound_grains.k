$ A 10 mm cube of steel casing filled with bound soil grains: its face
$ x = 0 is held, the others move at -20 m/s in x, so the cube is crushed
$ and erodes (volumetric strain 2 %); the grains ride with it until then
$ and are released with its velocities.
*UNIT_SYSTEM
SI
*NODE
1, 0.00, 0.00, 0.00, 7
2, 0.01, 0.00, 0.00
3, 0.01, 0.01, 0.00
4, 0.00, 0.01, 0.00, 7
5, 0.00, 0.00, 0.01, 7
6, 0.01, 0.00, 0.01
7, 0.01, 0.01, 0.01
8, 0.00, 0.01, 0.01, 7
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"casing"
1, 1, 0, 0.0, 0.0, 0.0, 0.0, 0.001
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*SET_NODE
"moving face"
1
2, 3, 6, 7
*INITIAL_VELOCITY
1, 1, -20.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*PARTICLE_DOMAIN
         0         0       200       0.0       0.0       0.0       0.0       0.0
     -0.05     -0.05     -0.05      0.05      0.05      0.05
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SOIL
"grains"
         1
USER               1       0.0       0.0       0.0       1.0
    1800.0     1.0e8       0.3       0.1       0.6       1.0
*GEOMETRY_PART
"casing"
         1         0
         1
*OUTPUT
      5e-6      5e-7
*TIME
      4e-5
*END
