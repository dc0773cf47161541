$ The air box with the TNT sphere of air_tnt_sphere.k in millimetres,
$ tonnes and seconds.
*UNIT_SYSTEM
MMTONS
*PARTICLE_DOMAIN
         0         0     50000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0    1000.0    1000.0    1000.0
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
     500.0     500.0     500.0      50.0       0.0
       0.0
*PARTICLE_DETONATION
"centre"
         1         0
     500.0     500.0     500.0       0.0       0.0       0.0         0
*TIME
       0.0
*END
