# The hexahedron and tetrahedron of hex_tet.k pulled apart, with every output
# request: node and element histories, curve histories, user collections as
# history rows and as snapshots, the damage list, an output, a thickness and a
# part sensor in the hexahedron, a section across it (the plane x = 5 mm) and
# a J-integral ring of radius 3 mm around its axis along z (it cuts no
# integration point of the one hexahedron, so its rows hold zeros).
*NODE
101, 0, 0, 0
102, 0.01, 0, 0
103, 0.01, 0.01, 0
104, 0, 0.01, 0
105, 0, 0, 0.01
106, 0.01, 0, 0.01
107, 0.01, 0.01, 0.01
108, 0, 0.01, 0.01
109, 0.005, 0.005, 0.02
*ELEMENT_SOLID
10, 1, 101, 102, 103, 104, 105, 106, 107, 108
20, 2, 105, 106, 107, 109
*PART
1, 1
2, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 2, 0, 0, 1, 0, 0, 0
0, 0, 0, 0, 0, 0
*CURVE
"ramp"
7
0.0, 0.0
1e-5, 2.0
*FUNCTION
"double time"
8
2*t
*FUNCTION
"node x"
9
x
*FUNCTION
"vertical stress"
10
sigzz
*OUTPUT_NODE
0, 109
*OUTPUT_ELEMENT
4, 10
*OSKE_VARIN
1.0
*OUTPUT_USER
"pulse"
        12time                                             0         3
ramp                                             7         0
twice                                            8         3
*OUTPUT_USER_COLLECTION
"nodex"
         5         1         1
         6         1         0         9         0         0         0         0
*OUTPUT_USER_COLLECTION
"elem"
         6         0         0
         6         1         4        10         0         0         0         0
*COORDINATE_SYSTEM_FIXED
"mid plane"
1, 0.005, 0.005, 0.005, 0, 0
0, 1, 0, 0, 0, 1
*COORDINATE_SYSTEM_FIXED
"axis"
2, 0.005, 0.005, 0.005, 0, 0
1, 0, 0, 0, 1, 0
*OUTPUT_SECTION
"mid"
1, 6, 1, 1, 0, 0
*OUTPUT_J_INTEGRAL
"ring"
1, 6, 1, 2, 0.003, 0, 0
*OUTPUT_SENSOR
"centre"
3, 1, 0.005, 0.005, 0.005
*OUTPUT_SENSOR_THICKNESS
"through the hexahedron"
5, 1, 0.005, 0.005, 0.005, 1, 0.0, 0.0, 0
0.0, 0.0, 1.0
*OUTPUT_SENSOR_PART
"hexahedron"
7, 1
*OUTPUT
1e-6, 1e-6
*TIME
1e-5
*END
