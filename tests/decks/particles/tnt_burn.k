$ A closed box of air, 0.4 m on each side, 10,000 particles, with a TNT
$ sphere of radius 40 mm at its centre that burns in 10 microseconds from
$ the time the front of the detonation at its centre reaches a particle.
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
TNT                1    5000.0         9
*GEOMETRY_SPHERE
"charge"
         1         0
       0.2       0.2       0.2      0.04       0.0
       0.0
*PARTICLE_DETONATION
"centre"
         1         0
       0.2       0.2       0.2       0.0       0.0       0.0         0
*CURVE
"burn time"
9
0.0, 1e-5
1.0, 1e-5
*OUTPUT
      5e-6      1e-6
*TIME
    1.5e-5
*END
