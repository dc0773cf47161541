# A closed fillet weld around the foot of a tube standing on a plate: a
# base plate (box component, 0.4 x 0.4 x 0.02 m, top face at z = 0, nodes
# 1-162) and a tube (pipe component along z, radii 0.05 and 0.06 m, 0.1 m
# high, 16 elements around, nodes 163-258). The path is the outer foot
# ring, nodes 164, 166, ..., 194 and node 164 again (a closed path of 16
# segments, each corner turning by 22.5 degrees). Throat a = 0.005 m,
# triangular section: 16 stations of 3 nodes (48 nodes, station 1 closes
# the ring) and 16 wedges of part 3.
*UNIT_SYSTEM
SI
*PART
"base"
1, 1
*PART
"tube"
2, 1
*MAT_ELASTIC
"steel"
         1    7800.0   210.0e9       0.3
*COMPONENT_BOX
"base plate"
         1         1         8         8         1         0         0
       0.2       0.2       0.0      -0.2      -0.2     -0.02
*COMPONENT_PIPE
2, 2, 2, 16, 1, 0, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.1, 0.06, 0.05
*SET_NODE
"foot ring"
7
164, 166, 168, 170, 172, 174, 176, 178
180, 182, 184, 186, 188, 190, 192, 194
164
*WELD
7, 1, 3, 0, 0.005, 0.0, 0, 0
0, 0
*TIME
0.0001
*END
