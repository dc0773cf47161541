$ A 1 m box: a 0.2 m deep pool of water as SPH-coupled particles, clamped
$ at the x0 face, on a 0.1 m layer of dry soil, air above.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0     20000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         2         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*PARTICLE_SPH
"water"
         2
5                  1       1.0
*PARTICLE_SOIL
"ground"
         3
DRY                2
*GEOMETRY_BOX
"pool"
         1         0
       0.0       0.0       0.1       1.0       1.0       0.3
       0.0
*GEOMETRY_BOX
"ground"
         2         0
       0.0       0.0       0.0       1.0       1.0       0.1
       0.0
*MAT_FLUID
"water"
         5    1000.0     2.2e9
*TIME
       0.0
*END
