# A steel bar of 20 linear hexahedra (20 x 1 x 1 mm, held sideways) hits a
# support at 50 m/s. The part's volumetric erosion strain is 0.002: the
# compression at the support (volumetric strain about -0.0037) erodes the
# element there (code 3); the rest of the bar stays.
*UNIT_SYSTEM
SI
*PARAMETER
n = 20
h = 0.001
v = 50.0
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
# id, material, eos, thickness, angle, erosion time step, geometric and
# volumetric erosion strain
*PART
"bar"
1, 1, 0, 0.0, 0.0, 0.0, 0.0, 0.002
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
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
4.0e-6
*END
