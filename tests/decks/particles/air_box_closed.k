$ A closed box of air at rest, 1 m on each side, 20,000 particles, with a
$ discrete-particle sensor of radius 0.3 m at its centre and one that
$ drifts with the gas, 1 mm above the floor (half its sphere in the box).
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0     20000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*OUTPUT_SENSOR
"centre"
         7        -7       0.5       0.5       0.5       0.3         0         0         0         0
*OUTPUT_SENSOR
"floor, drifting"
         8        -7       0.5       0.5     0.001       0.3         0         0         1         0
*OUTPUT
      5e-5      2e-5
*TIME
      2e-4
*END
