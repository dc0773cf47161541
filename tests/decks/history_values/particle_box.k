# A particle domain whose upper x corner (-1) lies below its lower one (0).
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0      1000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0      -1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*TIME
    1.0e-4
*END
