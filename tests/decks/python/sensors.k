# Extended sensors computed by sensors.py: the largest compressive stress zz
# and the number of updates of the two sensors in the squeezed plate.
*SCRIPT_PYTHON
../../extensions/python/sensors.py
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*CURVE
"g"
1
0.0, 1000.0
1.0, 1000.0
*OUTPUT_SENSOR
"lower"
3, 1, 0.05, 0.05, 0.005
*OUTPUT_SENSOR
"upper"
4, 1, 0.05, 0.05, 0.015
*OUTPUT_SENSOR_EXTENDED
"sensors"
7
3, 4, 0.0
peak
count
*END
