$ A steel plate, 0.2 m x 0.2 m x 10 mm, moving down at 100 m/s onto a
$ narrow block of metal, 60 mm x 60 mm x 80 mm, as about 200 SPH-coupled
$ particles of the size of those of metal_block_plate.k, 2 mm below the
$ plate in a 0.4 m box (yield stress 300 MPa, linear hardening). The plate
$ strikes its top particles near 75 us; the run ends at 240 us, at the
$ fourth result state.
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
         6         1       200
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
      0.17      0.17     0.218      0.23      0.23     0.298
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
      6e-5      1e-5
*TIME
    2.4e-4
*END
