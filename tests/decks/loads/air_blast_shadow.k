# Two free elastic cubes of 1 m^3 (1000 kg each) on the z axis above a 10 kg
# TNT charge in free air at z = -5 m: "*LOAD_AIR_BLAST" on all parts loads
# the bottom face of the near cube (z = 0..1), which the wave reaches head-on
# and pushes up; the far cube (z = 2..3) lies in the near cube's shadow and
# its side faces are turned away from the charge, so it gets no pressure and
# stays at rest. The table file load_air_blast_7.out lists the free-field
# wave from t = 0 to the termination time. The modulus of 4e7 Pa keeps the
# default step at a seventh of the run, so the wave's arrival at 5.3 ms and
# its push on the near cube fall within the run's steps.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
11, 0, 0, 2
12, 1, 0, 2
13, 1, 1, 2
14, 0, 1, 2
15, 0, 0, 3
16, 1, 0, 3
17, 1, 1, 3
18, 0, 1, 3
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"near"
1, 1
*PART
"far"
2, 1
*MAT_ELASTIC
"soft"
         1    1000.0     4.0e7       0.3
*LOAD_AIR_BLAST
"charge below"
         7
       100         0      10.0       0.5       0.5      -5.0         0         0
         0         0       0.0       0.0
*OUTPUT_NODE
0, 7
0, 17
*OUTPUT
0.0, 0.001
*TIME
0.02
*END
