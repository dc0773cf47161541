# The hexahedron and tetrahedron of hex_tet.k pulled apart, with every output
# request: node and element histories, curve histories, user collections as
# history rows and as snapshots, and the damage list.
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
*OUTPUT
1e-6, 1e-6
*TIME
1e-5
*END
