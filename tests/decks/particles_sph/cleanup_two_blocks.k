$ Two blocks of water as SPH-coupled particles at rest in a closed 0.3 m
$ box: a large one (sub-domain 1) and a small one (sub-domain 2) far from
$ it. The clean-up at 1e-5 s keeps the largest cluster.
*UNIT_SYSTEM
SI
*PARTICLE_DOMAIN
         0         0      1200
       0.0       0.0       0.0       0.3       0.3       0.3
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SPH
"large"
         1
5                  1       0.0
*PARTICLE_SPH
"small"
         2
5                  2       0.0
*GEOMETRY_BOX
"large"
         1         0
       0.0       0.0       0.0       0.1       0.1       0.1
       0.0
*GEOMETRY_BOX
"small"
         2         0
       0.2       0.2       0.2      0.25      0.25      0.25
       0.0
*MAT_FLUID
"water"
         5    1000.0     2.2e9
*PARTICLE_DOMAIN_CLEANUP
      1e-5
*OUTPUT
      1e-4      1e-5
*TIME
      5e-5
*END
