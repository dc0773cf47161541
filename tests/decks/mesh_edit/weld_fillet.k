# A T-joint of two separate plates: a base plate (box component, 1 x 0.2 x
# 0.02 m, top face at z = 0, nodes 1-100) and a standing plate (1 x 0.02 x
# 0.1 m on top of it, 9 x 1 x 2 elements, nodes 101-160). Two fillet welds
# of throat a = 0.01 m (legs W0 = sqrt(2) a) run along the foot of the
# standing plate on its y = 0.01 side: nodes 111-120, 10 path nodes.
#   weld 1: triangular section, one wedge per path segment: 10 stations of
#     3 nodes (30 nodes) and 9 elements of part 3;
#   weld 2: three-quadrilateral section, 5 elements along the weld: 6
#     stations of 7 nodes (42 nodes) and 15 hexahedra of part 4;
#   weld 3: one-quadrilateral section with a root gap r = 0.002 m: 10
#     stations of 4 nodes (40 nodes) and 9 hexahedra of part 5, whose
#     section is ((W0 + r)^2 - r^2) / 2;
#   weld 4: as weld 1 (part 6), its legs given by nodes: node 131 up the
#     standing plate (0, 0.01, 0.05) for leg 1, node 91 out on the base
#     plate (0, 0.1, 0) for leg 2.
# Weld generation writes weld.k (node IDs from 161, element IDs from 55)
# and ends the run.
*UNIT_SYSTEM
SI
*PART
"base"
1, 1
*PART
"standing"
2, 1
*MAT_ELASTIC
"steel"
         1    7800.0   210.0e9       0.3
*COMPONENT_BOX
"base plate"
         1         1         9         4         1         0         0
       1.0       0.1       0.0       0.0      -0.1     -0.02
*COMPONENT_BOX
"standing plate"
         2         2         9         1         2         0         0
       1.0      0.01       0.1       0.0     -0.01       0.0
*SET_NODE
"weld path"
5
111, 112, 113, 114, 115, 116, 117, 118
119, 120
*WELD
5, 1, 3, 0, 0.01, 0.0, 0, 0
0, 0
*WELD
5, 2, 4, 5, 0.01, 0.0, 0, 0
0, 0
*WELD
5, 3, 5, 0, 0.01, 0.002, 0, 0
0, 0
*WELD
5, 1, 6, 0, 0.01, 0.0, 131, 91
0, 0
*OUTPUT
0.001, 0.0001
*TIME
0.001
*END
