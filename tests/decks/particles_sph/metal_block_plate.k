$ A steel plate, 0.2 m x 0.2 m x 10 mm, moving down at 100 m/s onto a
$ block of metal as about 1000 SPH-coupled particles resting on the closed
$ floor of a 0.4 m box (yield stress 300 MPa, linear hardening).
*UNIT_SYSTEM
SI
*INCLUDE
plate.inc
*PART
"plate"
1, 1
*MAT_ELASTIC
"plate steel"
         1    7850.0    2.1e11       0.3
*PARTICLE_DOMAIN
         6         1      1000
       0.0       0.0       0.0       0.4       0.4       0.4
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SPH
"block"
         1
2                  1       0.0
*GEOMETRY_BOX
"block"
         1         0
      0.14      0.14      0.20      0.26      0.26      0.29
       0.0
*MAT_METAL
"block steel"
2, 7850.0, 2.1e11, 0.3, 0, 0
5, 0.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*CURVE
"flow stress"
5
0.0, 3.0e8
1.0, 8.0e8
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, -100.0, 0, 0, 0
0, 0, 0, 0, 0, 0
*OUTPUT_SENSOR
"whole block"
         1        -9       0.2       0.2       0.2       1.0         0         0         0         0
*OUTPUT
      1e-4      1e-5
*TIME
      4e-4
*END
