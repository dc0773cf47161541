$ The plate and metal block of particles_sph/metal_block_plate.k with the
$ plate starting 13 mm lower, 2 mm above the block's top layer of
$ particles: a steel plate, 0.2 m x 0.2 m x 10 mm, moving down at 100 m/s
$ strikes a block of metal as about 1000 SPH-coupled particles in a closed
$ 0.4 m box (yield stress 300 MPa, linear hardening) after about 2.5e-5 s.
$ The run ends at 6.1e-5 s, after the first impact: the plate has left the
$ block again (it strikes it anew from 7e-5 s on), and the particles hold
$ more than half of its energy. While the plate rings, the energy balance
$ swings by a few per cent from one step to the next; the rows of the
$ 1e-5 s history meet the ringing at nearly one phase (within 1 % here, 1.7 %
$ over the 4e-4 s of metal_block_plate.k), and the run ends right after one
$ of them, at 6.05e-5 s.
*UNIT_SYSTEM
SI
*NODE
1, 0.10, 0.10, 0.287
2, 0.15, 0.10, 0.287
3, 0.20, 0.10, 0.287
4, 0.25, 0.10, 0.287
5, 0.30, 0.10, 0.287
6, 0.10, 0.15, 0.287
7, 0.15, 0.15, 0.287
8, 0.20, 0.15, 0.287
9, 0.25, 0.15, 0.287
10, 0.30, 0.15, 0.287
11, 0.10, 0.20, 0.287
12, 0.15, 0.20, 0.287
13, 0.20, 0.20, 0.287
14, 0.25, 0.20, 0.287
15, 0.30, 0.20, 0.287
16, 0.10, 0.25, 0.287
17, 0.15, 0.25, 0.287
18, 0.20, 0.25, 0.287
19, 0.25, 0.25, 0.287
20, 0.30, 0.25, 0.287
21, 0.10, 0.30, 0.287
22, 0.15, 0.30, 0.287
23, 0.20, 0.30, 0.287
24, 0.25, 0.30, 0.287
25, 0.30, 0.30, 0.287
26, 0.10, 0.10, 0.297
27, 0.15, 0.10, 0.297
28, 0.20, 0.10, 0.297
29, 0.25, 0.10, 0.297
30, 0.30, 0.10, 0.297
31, 0.10, 0.15, 0.297
32, 0.15, 0.15, 0.297
33, 0.20, 0.15, 0.297
34, 0.25, 0.15, 0.297
35, 0.30, 0.15, 0.297
36, 0.10, 0.20, 0.297
37, 0.15, 0.20, 0.297
38, 0.20, 0.20, 0.297
39, 0.25, 0.20, 0.297
40, 0.30, 0.20, 0.297
41, 0.10, 0.25, 0.297
42, 0.15, 0.25, 0.297
43, 0.20, 0.25, 0.297
44, 0.25, 0.25, 0.297
45, 0.30, 0.25, 0.297
46, 0.10, 0.30, 0.297
47, 0.15, 0.30, 0.297
48, 0.20, 0.30, 0.297
49, 0.25, 0.30, 0.297
50, 0.30, 0.30, 0.297
*ELEMENT_SOLID
1, 1, 1, 2, 7, 6, 26, 27, 32, 31
2, 1, 2, 3, 8, 7, 27, 28, 33, 32
3, 1, 3, 4, 9, 8, 28, 29, 34, 33
4, 1, 4, 5, 10, 9, 29, 30, 35, 34
5, 1, 6, 7, 12, 11, 31, 32, 37, 36
6, 1, 7, 8, 13, 12, 32, 33, 38, 37
7, 1, 8, 9, 14, 13, 33, 34, 39, 38
8, 1, 9, 10, 15, 14, 34, 35, 40, 39
9, 1, 11, 12, 17, 16, 36, 37, 42, 41
10, 1, 12, 13, 18, 17, 37, 38, 43, 42
11, 1, 13, 14, 19, 18, 38, 39, 44, 43
12, 1, 14, 15, 20, 19, 39, 40, 45, 44
13, 1, 16, 17, 22, 21, 41, 42, 47, 46
14, 1, 17, 18, 23, 22, 42, 43, 48, 47
15, 1, 18, 19, 24, 23, 43, 44, 49, 48
16, 1, 19, 20, 25, 24, 44, 45, 50, 49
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
    6.1e-5
*END
