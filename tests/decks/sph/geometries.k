# One part line per generator, each with its own part of water (1000 kg/m^3):
#   1 sphere of radius 0.5 at (5, 0, 0), spacing 0.1
#   2 hollow sphere, radii 0.5 and 0.3, at (10, 0, 0), spacing 0.1
#   3 pipe along z from (15, 0, 0) to (15, 0, 1), radius 0.2, spacing 0.05
#   4 flat box 1 x 1 x 0.1 (one layer: a two-dimensional lattice)
#   5 line 1 x 0.1 x 0.1 (a one-dimensional lattice)
*UNIT_SYSTEM
SI
*MAT_FLUID
"water"
1, 1000, 2.2e9, 0, 0, 0, 0
0
*PART
"sphere"
1, 1
*PART
"hollow sphere"
2, 1
*PART
"pipe"
3, 1
*PART
"flat box"
4, 1
*PART
"line"
5, 1
*GEOMETRY_SPHERE
"sphere"
1, 0
5.0, 0.0, 0.0, 0.5
*GEOMETRY_SPHERE
"hollow sphere"
2, 0
10.0, 0.0, 0.0, 0.5, 0.3
*GEOMETRY_PIPE
"pipe"
3, 0
15.0, 0.0, 0.0, 15.0, 0.0, 1.0, 0.2, 0.0
*GEOMETRY_BOX
"flat box"
4, 0
20.0, 0.0, 0.0, 21.0, 1.0, 0.1
*GEOMETRY_BOX
"line"
5, 0
25.0, 0.0, 0.0, 26.0, 0.1, 0.1
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 0
1, 1, 0.1
2, 2, 0.1
3, 3, 0.05
4, 4, 0.1
5, 5, 0.1
*END
