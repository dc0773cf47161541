# A steel block (10 mm cube, part 2) slides at 5 m/s and falls at 1 m/s onto
# a fixed steel plate (part 1; node code 7 holds every node) through a
# "*CONTACT" with friction coefficient 0.2 and almost no damping (1e-9). It
# touches after 20 us and bounces off: while it slides the friction force
# is 0.2 times the normal force, so its x velocity drops by 0.2 times the
# change of its z velocity.
*UNIT_SYSTEM
SI
*NODE
1, -0.01, -0.01, 0, 7
2, 0.02, -0.01, 0, 7
3, 0.02, 0.02, 0, 7
4, -0.01, 0.02, 0, 7
5, -0.01, -0.01, 0.005, 7
6, 0.02, -0.01, 0.005, 7
7, 0.02, 0.02, 0.005, 7
8, -0.01, 0.02, 0.005, 7
11, 0, 0, 0.00502
12, 0.01, 0, 0.00502
13, 0.01, 0.01, 0.00502
14, 0, 0.01, 0.00502
15, 0, 0, 0.01502
16, 0.01, 0, 0.01502
17, 0.01, 0.01, 0.01502
18, 0, 0.01, 0.01502
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
1, 1
*PART
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 2, 5, 0, -1, 0, 0, 0
0, 0, 0, 0, 0, 0
*CONTACT
"friction"
        7
         6         1         6         2       0.2
0, 1e-9
*OUTPUT
1.0, 1e-6
*TIME
1e-4
*END
