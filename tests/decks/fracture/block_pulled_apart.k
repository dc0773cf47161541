# Eight 1 mm elastic cubes (E = 10 MPa, nu = 0) in a 2 x 2 x 2 block around
# the centre node 14, stretched along x at 1250/s from their initial
# velocities (-1.5, -0.25 and 1 m/s on the planes x = 0, 1, 2 mm), which
# "*BC_MOTION" keeps on the end planes. The damage property names node
# splitting at 0.2 % strain: the block cracks across x = 1 mm. The eight
# copies of the centre node split only along that plane, once the faces of
# the plane around them have opened. Every node is written.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 0
2, 0.001, 0, 0, 0
3, 0.002, 0, 0, 0
4, 0, 0.001, 0, 0
5, 0.001, 0.001, 0, 0
6, 0.002, 0.001, 0, 0
7, 0, 0.002, 0, 0
8, 0.001, 0.002, 0, 0
9, 0.002, 0.002, 0, 0
10, 0, 0, 0.001, 0
11, 0.001, 0, 0.001, 0
12, 0.002, 0, 0.001, 0
13, 0, 0.001, 0.001, 0
14, 0.001, 0.001, 0.001, 0
15, 0.002, 0.001, 0.001, 0
16, 0, 0.002, 0.001, 0
17, 0.001, 0.002, 0.001, 0
18, 0.002, 0.002, 0.001, 0
19, 0, 0, 0.002, 0
20, 0.001, 0, 0.002, 0
21, 0.002, 0, 0.002, 0
22, 0, 0.001, 0.002, 0
23, 0.001, 0.001, 0.002, 0
24, 0.002, 0.001, 0.002, 0
25, 0, 0.002, 0.002, 0
26, 0.001, 0.002, 0.002, 0
27, 0.002, 0.002, 0.002, 0
*ELEMENT_SOLID
1, 1, 1, 2, 5, 4, 10, 11, 14, 13
2, 1, 2, 3, 6, 5, 11, 12, 15, 14
3, 1, 4, 5, 8, 7, 13, 14, 17, 16
4, 1, 5, 6, 9, 8, 14, 15, 18, 17
5, 1, 10, 11, 14, 13, 19, 20, 23, 22
6, 1, 11, 12, 15, 14, 20, 21, 24, 23
7, 1, 13, 14, 17, 16, 22, 23, 26, 25
8, 1, 14, 15, 18, 17, 23, 24, 27, 26
*PART
"block"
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
1, 4, 7, 10, 13, 16, 19, 22, 25
*INITIAL_VELOCITY
1, 2, -1.5, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*SET_NODE
"middle"
3
2, 5, 8, 11, 14, 17, 20, 23, 26
*INITIAL_VELOCITY
1, 3, -0.25, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*SET_NODE
"right end"
4
3, 6, 9, 12, 15, 18, 21, 24, 27
*INITIAL_VELOCITY
1, 4, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
# The end planes keep their starting velocities: the block stretches at a
# steady rate with no jump of velocity anywhere, and the halves are carried
# apart once the middle plane has cracked.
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
0, 1
0, 2
0, 3
0, 4
0, 5
0, 6
0, 7
0, 8
0, 9
0, 10
0, 11
0, 12
0, 13
0, 14
0, 15
0, 16
0, 17
0, 18
0, 19
0, 20
0, 21
0, 22
0, 23
0, 24
0, 25
0, 26
0, 27
0, 28
0, 29
0, 30
0, 31
0, 32
0, 33
0, 34
0, 35
0, 36
0, 37
0, 38
0, 39
0, 40
0, 41
0, 42
0, 43
0, 44
0, 45
0, 46
0, 47
0, 48
0, 49
0, 50
0, 51
0, 52
0, 53
0, 54
0, 55
0, 56
0, 57
0, 58
0, 59
0, 60
0, 61
0, 62
0, 63
0, 64
*OUTPUT
2e-06, 1e-06, 0, 1
*TIME
3e-05
*END
