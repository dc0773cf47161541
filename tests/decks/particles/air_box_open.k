$ The box of air of air_box_closed.k with its x-max face open: particles
$ leave through it.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0     20000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         1         1         1         0         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*OUTPUT
      5e-5      2e-5
*TIME
      2e-4
*END
