# A steel bar of 400 linear hexahedra in a row (0.4 m x 1 mm x 1 mm),
# stretched by its initial velocity (0.5 m/s at its middle, 5 /s along it),
# with selective mass scaling of factor 10000: the scaled system is so ill
# conditioned that the conjugate-gradient solve of a step needs more than
# its 200 iterations.
*UNIT_SYSTEM
SI
*COMPONENT_BOX
1, 1, 400, 1, 1
0, 0, 0, 0.4, 0.001, 0.001
*PART
"bar"
1, 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*INITIAL_VELOCITY
6, 1, 0.5, 0, 0, 0, 0, 0
0.2, 0, 0, 5, 0, 0
*SMS
         6         1     1.0e4       0.0       0.0
*OUTPUT
0.0, 1e-5
*TIME
4e-5
*END
