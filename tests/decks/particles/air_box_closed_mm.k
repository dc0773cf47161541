$ The closed box of air of air_box_closed.k in millimetres, tonnes and
$ seconds.
*UNIT_SYSTEM
MMTONS
*PARTICLE_DOMAIN
         0         0     20000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0    1000.0    1000.0    1000.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*OUTPUT_SENSOR
"centre"
         7        -7     500.0     500.0     500.0     300.0         0         0         0         0
*OUTPUT_SENSOR
"floor, drifting"
         8        -7     500.0     500.0       1.0     300.0         0         0         1         0
*OUTPUT
      5e-5      2e-5
*TIME
      2e-4
*END
