$ Two steel casings, 10 mm cubes 10 mm apart along x, each holding one
$ bound soil grain (USER soil: 1800 kg/m3, stiffness 1e8 Pa, friction 0.3,
$ damping ratio 0.1). The left casing moves at +1 m/s, the right one at
$ -1 m/s; both erode at the first step (erosion time step 1 s) and release
$ their grains, which meet head-on near t = 4.8 ms and rebound. The grains'
$ kinetic energy after the impact is e^2 of the 1.8e-3 J before, with
$ e = exp(-pi z / sqrt(1 - z^2)), z = sqrt(2) x 0.1: e = 0.638 (with WET
$ soil, damping ratio 0.005: e = 0.978). The particles' stable step (3.7 us,
$ 0.69 us wet) would take the contact (15 us, 3 us wet) in some four steps,
$ which leaves e 2 % off; the largest step of 0.2 us gives it 75 (15 wet)
$ steps and e within 0.2 %.
*UNIT_SYSTEM
SI
*NODE
1, 0.00, 0.00, 0.00
2, 0.01, 0.00, 0.00
3, 0.01, 0.01, 0.00
4, 0.00, 0.01, 0.00
5, 0.00, 0.00, 0.01
6, 0.01, 0.00, 0.01
7, 0.01, 0.01, 0.01
8, 0.00, 0.01, 0.01
11, 0.02, 0.00, 0.00
12, 0.03, 0.00, 0.00
13, 0.03, 0.01, 0.00
14, 0.02, 0.01, 0.00
15, 0.02, 0.00, 0.01
16, 0.03, 0.00, 0.01
17, 0.03, 0.01, 0.01
18, 0.02, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"left casing"
1, 1, 0, 0.0, 0.0, 1.0, 0.0, 0.0
*PART
"right casing"
2, 1, 0, 0.0, 0.0, 1.0, 0.0, 0.0
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*INITIAL_VELOCITY
6, 1, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*INITIAL_VELOCITY
6, 2, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*PARTICLE_DOMAIN
         0         0         2       0.0       0.0       0.0       0.0       0.0
     -0.05     -0.05     -0.05      0.08      0.05      0.05
         1         1         1         1         1         1
         0       0.0         0
*PARTICLE_SOIL
"left grain"
         1
USER               1       0.0       0.0       0.0       1.0
    1800.0     1.0e8       0.3       0.1       0.6       1.0
*PARTICLE_SOIL
"right grain"
         2
USER               2       0.0       0.0       0.0       1.0
    1800.0     1.0e8       0.3       0.1       0.6       1.0
*GEOMETRY_PART
"left casing"
         1         0
         1
*GEOMETRY_PART
"right casing"
         2         0
         2
*OUTPUT
      1e-3      1e-5
*TIME
      1e-2       0.0       0.0      2e-7
*END
