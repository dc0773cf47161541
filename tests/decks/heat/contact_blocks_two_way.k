# The cubes of contact_blocks.k under a two-way "*CONTACT" definition: the
# faces of both cubes are slave faces that meet the other cube's faces, and
# the heat that crosses is still that of h A over the one contact area
# A = 1e-4 m^2, so the difference of the mean temperatures decays as
# 100 exp(-h A (2 / m c) t) as under one-way contact.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.01, 0, 0, 7
3, 0.01, 0.01, 0, 7
4, 0, 0.01, 0, 7
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
11, 0, 0, 0.01
12, 0.01, 0, 0.01
13, 0.01, 0.01, 0.01
14, 0, 0.01, 0.01
15, 0, 0, 0.02
16, 0.01, 0, 0.02
17, 0.01, 0.01, 0.02
18, 0, 0.01, 0.02
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
2, 2, 11, 12, 13, 14, 15, 16, 17, 18
*PART
"cold"
1, 1
*PART
"hot"
2, 1
*PROP_THERMAL
1, 0.0, 450.0, 1.0e6, 0.9, 300.0, 0.0, 1
*MAT_ELASTIC
"steel"
1, 7850.0, 2.0e9, 0.3, 0, 1
*INITIAL_TEMPERATURE
6, 1, 0, 300.0
*INITIAL_TEMPERATURE
6, 2, 0, 400.0
*CONTACT
"block contact"
        12
         6         1         6         2       0.0
         0       0.0         0         0
         0         0         3       0.0         0
*LOAD_GRAVITY
"down"
         3         1         0         0
*CURVE
"g"
1
0.0, 1000.0
1.0, 1000.0
*CURVE
"h"
3
0.0, 2.0e6
1.0e12, 2.0e6
*OUTPUT
1.0, 0.0005
*TIME
0.01
*END
