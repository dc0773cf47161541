# A bar of two 1 mm elastic cubes (E = 10 MPa, nu = 0) along x stretching
# at 1250/s: the nodes start at -1.5, -0.25 and 1 m/s (x = 0, 1, 2 mm), and
# "*BC_MOTION" keeps the end planes at their starting velocities. The damage
# property names failure type 3 (node splitting, stress based) at 0.2 %
# strain: the four shared nodes of the middle face (7 and its copy 16 among
# them) split once the damage reaches 1 and the halves are pulled apart.
# The result database lists the fragments every 2 us.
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
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
2, 1, 5, 9, 10, 6, 8, 12, 11, 7
*PART
"bar"
1, 1
*PROP_DAMAGE_STRAIN
"splitting at 0.2 %"
1, 3
0, 0.002
*MAT_ELASTIC
"elastic"
1, 100, 1e7, 0.0, 1
*SET_NODE
"left end"
2
1, 2, 3, 4
*SET_NODE
"middle"
3
5, 6, 7, 8
*SET_NODE
"right end"
4
9, 10, 11, 12
*INITIAL_VELOCITY
1, 2, -1.5, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*INITIAL_VELOCITY
1, 3, -0.25, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*INITIAL_VELOCITY
1, 4, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
# The end planes keep their starting velocities: the bar stretches at a
# steady rate with no jump of velocity anywhere, and the halves are carried
# apart once the middle face has cracked.
*CURVE
"steady"
1
0.0, 1.0
1.0, 1.0
*BC_MOTION
"left end"
1
1, 2, 0, 0, 0, 0, 0.0, 1e-05
1, 1, 1, -1.5, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"right end"
2
1, 4, 0, 0, 0, 0, 0.0, 1e-05
1, 1, 1, 1.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_NODE
0, 7
0, 16
*OUTPUT
2e-06, 1e-06, 0, 1
*TIME
4.2e-05
*END
