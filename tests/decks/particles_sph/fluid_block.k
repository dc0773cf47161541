$ A 0.1 m cube of water as 1000 SPH-coupled particles filling a closed
$ box, at rest, with shifting on; a sensor sphere holds the whole block.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0      1000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       0.1       0.1       0.1
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SPH
"water"
         1
5                  0       1.0
*MAT_FLUID
"water"
         5    1000.0     2.2e9
*OUTPUT_SENSOR
"whole block"
         1        -9      0.05      0.05      0.05       1.0         0         0         0         0
*OUTPUT
      1e-3      2e-4
*TIME
    4.7e-3
*END
