$ Eleven blocks of water, 20 mm cubes side by side, each its own
$ *PARTICLE_SPH sub-domain (eleven material particle groups), in a closed
$ box: one group more than the device particle tables hold. The blocks
$ fill the box around them, so that every point the set-up samples for the
$ sub-domain volumes lies in one of them.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0      1100       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0      0.24      0.04      0.04
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SPH
"block 1"
         1
5                  1       1.0
*GEOMETRY_BOX
"block 1"
         1         0
     0.010     0.010     0.010     0.030     0.030     0.030
       0.0
*PARTICLE_SPH
"block 2"
         2
5                  2       1.0
*GEOMETRY_BOX
"block 2"
         2         0
     0.030     0.010     0.010     0.050     0.030     0.030
       0.0
*PARTICLE_SPH
"block 3"
         3
5                  3       1.0
*GEOMETRY_BOX
"block 3"
         3         0
     0.050     0.010     0.010     0.070     0.030     0.030
       0.0
*PARTICLE_SPH
"block 4"
         4
5                  4       1.0
*GEOMETRY_BOX
"block 4"
         4         0
     0.070     0.010     0.010     0.090     0.030     0.030
       0.0
*PARTICLE_SPH
"block 5"
         5
5                  5       1.0
*GEOMETRY_BOX
"block 5"
         5         0
     0.090     0.010     0.010     0.110     0.030     0.030
       0.0
*PARTICLE_SPH
"block 6"
         6
5                  6       1.0
*GEOMETRY_BOX
"block 6"
         6         0
     0.110     0.010     0.010     0.130     0.030     0.030
       0.0
*PARTICLE_SPH
"block 7"
         7
5                  7       1.0
*GEOMETRY_BOX
"block 7"
         7         0
     0.130     0.010     0.010     0.150     0.030     0.030
       0.0
*PARTICLE_SPH
"block 8"
         8
5                  8       1.0
*GEOMETRY_BOX
"block 8"
         8         0
     0.150     0.010     0.010     0.170     0.030     0.030
       0.0
*PARTICLE_SPH
"block 9"
         9
5                  9       1.0
*GEOMETRY_BOX
"block 9"
         9         0
     0.170     0.010     0.010     0.190     0.030     0.030
       0.0
*PARTICLE_SPH
"block 10"
        10
5                 10       1.0
*GEOMETRY_BOX
"block 10"
        10         0
     0.190     0.010     0.010     0.210     0.030     0.030
       0.0
*PARTICLE_SPH
"block 11"
        11
5                 11       1.0
*GEOMETRY_BOX
"block 11"
        11         0
     0.210     0.010     0.010     0.230     0.030     0.030
       0.0
*MAT_FLUID
"water"
         5    1000.0     2.2e9
*OUTPUT
      1e-5      1e-6
*TIME
      2e-5
*END
