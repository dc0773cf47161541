$ A closed box of air, 0.4 m on each side, 10,000 particles, with a TNT
$ sphere of radius 40 mm at its centre, detonated at the centre when the
$ trigger curve 5 turns positive at 4 microseconds.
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
*GEOMETRY_SPHERE
"charge"
         1         0
       0.2       0.2       0.2      0.04       0.0
       0.0
*PARTICLE_DETONATION
"centre"
         1         0
0.2, 0.2, 0.2, fcn(5), 0.0, 0.0, 0
*CURVE
"trigger"
5
0.0, -1.0
4e-6, -1.0
4.001e-6, 1.0
1.0, 1.0
*OUTPUT
      5e-6      1e-6
*TIME
    1.5e-5
*END
