$ A bar of four 1 mm elastic cubes along x (E = 10 MPa, nu = 0, rho = 100)
$ and a fifth cube 2 mm beyond it (x = 6 to 7 mm). Cubes 1 and 2 split
$ (stress based, at a strain of 10, never reached), cube 3 erodes at 0.2 %
$ strain, cube 4 and the fifth cube have no damage. The far face of cube 4
$ starts at 5 m/s along x and tears cube 3 apart; the fifth cube, a
$ projectile touching no splitting part, flies away at 2 m/s. Fragments:
$ before cube 3 fails the bar (its 20 nodes and the 4 copies of cubes 1-2,
$ 4e-7 kg) and the projectile (8 nodes, 1e-7 kg); once it has failed,
$ cubes 1-2 (16 nodes, 2.5e-7 kg with half the eroded cube's nodal mass),
$ cube 4 (8 nodes, 1.5e-7 kg) and the projectile. 1e-7 kg per cube.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0, 0.001, 0, 0
3, 0, 0.001, 0.001, 0
4, 0, 0, 0.001, 0
5, 0.001, 0, 0, 0
6, 0.001, 0.001, 0, 0
7, 0.001, 0.001, 0.001, 0
8, 0.001, 0, 0.001, 0
9, 0.002, 0, 0, 0
10, 0.002, 0.001, 0, 0
11, 0.002, 0.001, 0.001, 0
12, 0.002, 0, 0.001, 0
13, 0.003, 0, 0, 0
14, 0.003, 0.001, 0, 0
15, 0.003, 0.001, 0.001, 0
16, 0.003, 0, 0.001, 0
17, 0.004, 0, 0, 0
18, 0.004, 0.001, 0, 0
19, 0.004, 0.001, 0.001, 0
20, 0.004, 0, 0.001, 0
101, 0.006, 0, 0, 0
102, 0.006, 0.001, 0, 0
103, 0.006, 0.001, 0.001, 0
104, 0.006, 0, 0.001, 0
105, 0.007, 0, 0, 0
106, 0.007, 0.001, 0, 0
107, 0.007, 0.001, 0.001, 0
108, 0.007, 0, 0.001, 0
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
2, 1, 5, 9, 10, 6, 8, 12, 11, 7
3, 2, 9, 13, 14, 10, 12, 16, 15, 11
4, 3, 13, 17, 18, 14, 16, 20, 19, 15
5, 4, 101, 105, 106, 102, 104, 108, 107, 103
*PART
"splitting cubes"
1, 1
*PART
"eroding cube"
2, 2
*PART
"end cube"
3, 3
*PART
"projectile"
4, 3
*PROP_DAMAGE_STRAIN
"splitting, never reached"
1, 3
0, 10.0
*PROP_DAMAGE_STRAIN
"erosion at 0.2 %"
2, 1
0, 0.002
*MAT_ELASTIC
"splitting"
1, 100, 1e7, 0.0, 1
*MAT_ELASTIC
"eroding"
2, 100, 1e7, 0.0, 2
*MAT_ELASTIC
"no damage"
3, 100, 1e7, 0.0, 0
*SET_NODE
"end cube"
1
17, 18, 19, 20
*SET_NODE
"projectile"
2
101, 102, 103, 104, 105, 106, 107, 108
*INITIAL_VELOCITY
1, 1, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*INITIAL_VELOCITY
1, 2, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*OUTPUT_NODE
0, 1
0, 17
*OUTPUT
2e-06, 1e-06, 0, 1
*TIME
2e-05
*END
