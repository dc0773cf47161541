$ A closed box of air, 0.4 m on each side, with a 0.1 m layer of damp
$ soil on its floor (grain stiffness 1e8 Pa, friction 0.3, damping ratio
$ 0.1) and a TNT sphere of radius 30 mm above it, detonated at its centre.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0     10000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       0.4       0.4       0.4
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*PARTICLE_HE
"charge"
         2
TNT                1
*PARTICLE_SOIL
"ground"
         3
USER               2
    1800.0     1.0e8       0.3       0.1       0.6       1.0
*GEOMETRY_SPHERE
"charge"
         1         0
       0.2       0.2      0.16      0.03       0.0
       0.0
*GEOMETRY_BOX
"ground"
         2         0
       0.0       0.0       0.0       0.4       0.4       0.1
       0.0
*PARTICLE_DETONATION
"centre"
         1         0
       0.2       0.2      0.16       0.0       0.0       0.0         0
*OUTPUT
      1e-5      2e-6
*TIME
      6e-5
*END
