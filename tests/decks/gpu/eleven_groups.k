$ Eleven drops of water, each its own *PARTICLE_SPH sub-domain (eleven
$ material particle groups), in a closed box: one group more than the
$ device particle tables hold.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0      1100       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0      0.24      0.04      0.04
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SPH
"drop 1"
         1
5                  1       1.0
*GEOMETRY_SPHERE
"drop 1"
         1         0
     0.020      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 2"
         2
5                  2       1.0
*GEOMETRY_SPHERE
"drop 2"
         2         0
     0.040      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 3"
         3
5                  3       1.0
*GEOMETRY_SPHERE
"drop 3"
         3         0
     0.060      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 4"
         4
5                  4       1.0
*GEOMETRY_SPHERE
"drop 4"
         4         0
     0.080      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 5"
         5
5                  5       1.0
*GEOMETRY_SPHERE
"drop 5"
         5         0
     0.100      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 6"
         6
5                  6       1.0
*GEOMETRY_SPHERE
"drop 6"
         6         0
     0.120      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 7"
         7
5                  7       1.0
*GEOMETRY_SPHERE
"drop 7"
         7         0
     0.140      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 8"
         8
5                  8       1.0
*GEOMETRY_SPHERE
"drop 8"
         8         0
     0.160      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 9"
         9
5                  9       1.0
*GEOMETRY_SPHERE
"drop 9"
         9         0
     0.180      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 10"
        10
5                 10       1.0
*GEOMETRY_SPHERE
"drop 10"
        10         0
     0.200      0.02      0.02     0.008       0.0
       0.0
*PARTICLE_SPH
"drop 11"
        11
5                 11       1.0
*GEOMETRY_SPHERE
"drop 11"
        11         0
     0.220      0.02      0.02     0.008       0.0
       0.0
*MAT_FLUID
"water"
         5    1000.0     2.2e9
*OUTPUT
      1e-5      1e-6
*TIME
      2e-5
*END
