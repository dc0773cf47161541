$ A box of air, 1 m on each side, with a TNT sphere of radius 50 mm at its
$ centre, detonated at the centre. Set-up only: the run ends at time 0.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0     50000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"surrounding air"
         1
AIR                0
*PARTICLE_HE
"charge"
         2
TNT                1
*GEOMETRY_SPHERE
"charge"
         1         0
       0.5       0.5       0.5      0.05       0.0
       0.0
*PARTICLE_DETONATION
"centre"
         1         0
       0.5       0.5       0.5       0.0       0.0       0.0         0
*TIME
       0.0
*END
