# A 100 x 100 x 10 mm soft plate squeezed through its thickness: the bottom
# face is held in z and the z velocity grows linearly from 0 at the bottom
# to -1 m/s at the top. A thickness sensor, an output sensor at the plate's
# centre and a part sensor watch it.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 3
2, 0.1, 0.0, 0.0, 3
3, 0.1, 0.1, 0.0, 3
4, 0.0, 0.1, 0.0, 3
5, 0.0, 0.0, 0.01
6, 0.1, 0.0, 0.01
7, 0.1, 0.1, 0.01
8, 0.0, 0.1, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 1000, 2e7, 0.3
*FUNCTION
"squeeze"
7
-100.0*Z
*INITIAL_VELOCITY
6, 1, 0, 0, fcn(7), 0, 0, 0
*FUNCTION
"temperature at sensor 3 and at a sensor that does not exist"
8
T_sensor(3)+1000*T_sensor(99)+5
*OUTPUT_SENSOR_THICKNESS
"through the plate"
5, 1, 0.05, 0.05, 0.005, 1, 0.0, 0.0, 0
0.0, 0.0, 1.0
*OUTPUT_SENSOR
"centre"
3, 1, 0.05, 0.05, 0.005, 0, 0, 0, 0, 0
*OUTPUT_SENSOR_PART
"plate"
7, 1
*OUTPUT_NODE
0, 7
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 2e-05
*TIME
6e-04
*END
