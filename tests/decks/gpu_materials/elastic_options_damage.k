# A steel bar of 20 linear hexahedra (20 x 1 x 1 mm, held sideways) hits a
# support at 10 m/s. The elastic material has every option on: shear
# stiffening (a, b), a smoothed-rate viscosity (c, cdec), a pressure cut-off
# and strain damage (failure type 1, Egeo_fail 0.0012): the compression
# front fails and erodes the elements it passes.
*UNIT_SYSTEM
SI
*PARAMETER
n = 20
h = 0.001
v = 10.0
*NODE
~repeat %n+1
[4*r1-3], [%h*(r1-1)], 0.0, 0.0, 5
[4*r1-2], [%h*(r1-1)], %h, 0.0, 5
[4*r1-1], [%h*(r1-1)], %h, %h, 5
[4*r1], [%h*(r1-1)], 0.0, %h, 5
~end_repeat
*ELEMENT_SOLID
~repeat %n
[r1], 1, [4*r1-3], [4*r1-2], [4*r1-1], [4*r1], [4*r1+1], [4*r1+2], [4*r1+3], [4*r1+4]
~end_repeat
*PART
"bar"
1, 1
*PROP_DAMAGE_STRAIN
"front failure"
1, 1
0.0012
# id, density, E, nu, damage
# a, b, c, cdec, damp, pc
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3, 1
0.5, 20.0, 2.0e3, 1.0e-6, 0.0, -1.0e8
*INITIAL_VELOCITY
6, 1, [-%v], 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*BC_SYMMETRY
1, 0, 0, 0, 0.0
*OUTPUT_ELEMENT
4, 5
*OUTPUT_ELEMENT
4, 15
*OUTPUT
2.0e-6, 0.2e-6
*TIME
8.0e-6
*END
