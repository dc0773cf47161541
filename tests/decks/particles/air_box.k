$ A closed box of air, 1 m on each side, filled with 50,000 particles.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0     50000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*TIME
       0.0
*END
