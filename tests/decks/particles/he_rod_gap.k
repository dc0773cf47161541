$ Two TNT rods along x in a small air box, 10 mm apart, detonated at the
$ free end of the first rod: the front runs along the first rod at the
$ detonation velocity and does not cross the gap.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0     40000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0      0.25      0.04      0.04
         0         0         0         0         0         0
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*PARTICLE_HE
"rod one"
         2
TNT                1
*PARTICLE_HE
"rod two"
         3
TNT                2
*GEOMETRY_BOX
"rod one"
         1         0
      0.01      0.01      0.01      0.12      0.03      0.03
       0.0
*GEOMETRY_BOX
"rod two"
         2         0
      0.13      0.01      0.01      0.24      0.03      0.03
       0.0
*PARTICLE_DETONATION
"free end"
         1         0
      0.01      0.02      0.02       0.0       0.0       0.0         0
*TIME
       0.0
*END
