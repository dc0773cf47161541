$ Air around a steel block that the particles load: the block (one
$ hexahedron from 0.4 to 0.6 m in every direction) sits inside the 1 m air
$ box, so the set-up removes the air particles inside it.
*UNIT_SYSTEM
SI
*NODE
       1             0.4             0.4             0.4
       2             0.6             0.4             0.4
       3             0.6             0.6             0.4
       4             0.4             0.6             0.4
       5             0.4             0.4             0.6
       6             0.6             0.4             0.6
       7             0.6             0.6             0.6
       8             0.4             0.6             0.6
*ELEMENT_SOLID
       1       1       1       2       3       4       5       6       7       8
*PART
"block"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*PARTICLE_DOMAIN
         6         1     20000       0.0       0.0       0.0       0.0       0.0
       0.0       0.0       0.0       1.0       1.0       1.0
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_AIR
"air"
         1
AIR                0
*TIME
       0.0
*END
