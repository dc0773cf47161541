# A particle domain with one sensor; the sensor line is the one the tests vary
# (sensor ID, part field).
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0      1000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         2         2         2         2         2         2
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*OUTPUT_SENSOR
"centre"
         1        -1       0.5       0.5       0.5       0.3         0         0         0         0
*TIME
    1.0e-5
*END
