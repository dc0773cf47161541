# A particle sensor of radius 1e-110 m: the volume of its sphere underflows and
# its densities read 0 (no particle inside).
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0      1000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         2         2         2         2         2         2
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*OUTPUT_SENSOR
"centre"
         1        -7       0.5       0.5       0.5    1e-110         0         0         0         0
*TIME
    1.0e-5
*END
