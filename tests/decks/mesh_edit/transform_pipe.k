# A closed tube along z (pipe component: radii 0.05 and 0.1 m, 0.2 m long,
# 16 elements around, 1 through the wall, 4 along), density 1000 kg/m^3.
# One cylindrical mesh transform about the tube's axis (system 3: axis z,
# angles from x towards y): the outer surface moves out by 0.05 x (x is the
# axial coordinate: 0 at z = 0, 0.01 m at z = 0.2), the inner surface stays,
# and every node turns about the axis by 45 z / 0.2 degrees (a twist of 45
# degrees over the length). A cartesian transform with ID 0 would be
# rejected, so the command IDs are 7 and 8. All nodes are written to
# node.out; the tube then falls freely for 0.01 s under g = 10 m/s^2.
*UNIT_SYSTEM
SI
*PART
"tube"
1, 1
*MAT_ELASTIC
"stiff"
         1    1000.0     1.0e8       0.3
*COMPONENT_PIPE
1, 1, 4, 16, 1, 0, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.2, 0.1, 0.05
*COORDINATE_SYSTEM_FIXED
"tube axis"
3, 0.0, 0.0, 0.0
0.0, 0.0, 1.0, 1.0, 0.0, 0.0
*TRANSFORM_MESH_CYLINDRICAL
"bulge and twist"
7, 6, 1, 3, 0, 11, 0, 12
*FUNCTION
"outer"
11
0.05*x
*FUNCTION
"twist"
12
45*z/0.2
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*SET_NODE
"all nodes"
1
1, 2, 3, 4, 5, 6, 7, 8
9, 10, 11, 12, 13, 14, 15, 16
17, 18, 19, 20, 21, 22, 23, 24
25, 26, 27, 28, 29, 30, 31, 32
33, 34, 35, 36, 37, 38, 39, 40
41, 42, 43, 44, 45, 46, 47, 48
49, 50, 51, 52, 53, 54, 55, 56
57, 58, 59, 60, 61, 62, 63, 64
65, 66, 67, 68, 69, 70, 71, 72
73, 74, 75, 76, 77, 78, 79, 80
81, 82, 83, 84, 85, 86, 87, 88
89, 90, 91, 92, 93, 94, 95, 96
97, 98, 99, 100, 101, 102, 103, 104
105, 106, 107, 108, 109, 110, 111, 112
113, 114, 115, 116, 117, 118, 119, 120
121, 122, 123, 124, 125, 126, 127, 128
129, 130, 131, 132, 133, 134, 135, 136
137, 138, 139, 140, 141, 142, 143, 144
145, 146, 147, 148, 149, 150, 151, 152
153, 154, 155, 156, 157, 158, 159, 160
*OUTPUT_NODE
1, 1
*OUTPUT
0.01, 0.001
*TIME
0.01
*END
