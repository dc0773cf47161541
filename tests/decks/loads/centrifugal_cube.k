# A free elastic cube of 0.1 m (1 kg) centred at x = 1 m, loaded by
# "*LOAD_CENTRIFUGAL" about the z axis through the origin with a constant
# angular velocity of 10 rad/s. The centrifugal force of every node is its
# mass share times omega^2 times its distance from the axis, so the centre of
# gravity moves out with x'' = omega^2 x: x = cosh(omega t) = 1.5431 m at
# t = 0.1 s. The second command reverses the force on nothing (its window
# opens after the termination time).
*UNIT_SYSTEM
SI
*NODE
1, 0.95, -0.05, 0
2, 1.05, -0.05, 0
3, 1.05, 0.05, 0
4, 0.95, 0.05, 0
5, 0.95, -0.05, 0.1
6, 1.05, -0.05, 0.1
7, 1.05, 0.05, 0.1
8, 0.95, 0.05, 0.1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"stiff"
         1    1000.0     1.0e9       0.3
*COORDINATE_SYSTEM_FIXED
"spin axis"
3, 0, 0, 0
0, 0, 1, 1, 0, 0
*LOAD_CENTRIFUGAL
"spin"
         6         1         8         3       0.0       0.0         0
*LOAD_CENTRIFUGAL
""
       100         0         8         3       1.0       2.0         1
*CURVE
"omega"
8
0.0, 10.0
1.0, 10.0
*OUTPUT
0.0, 0.01
*TIME
0.1
*END
