# Two insulated blocks of two cubes each (edge 0.1, density 1000, heat
# capacity 500, conductivity 50: m c = 1000 J/K per block) starting at 0.
# Block 1 takes a surface heat flux of 1e6 W/m^2 on its face x = 0 (area
# 0.01 m^2, 1e4 W); block 2 a body heat source of 5e6 W/m^3 (1e4 W). Both
# heat by 10 K/s: at t = 0.5 s each holds m c dT = 5000 J of thermal energy,
# and the surface load reports 5000 J brought in.
*UNIT_SYSTEM
SI
*NODE
1, 0.0000, 0.0000, 0.0000
2, 0.0000, 0.1000, 0.0000
3, 0.0000, 0.1000, 0.1000
4, 0.0000, 0.0000, 0.1000
5, 0.1000, 0.0000, 0.0000
6, 0.1000, 0.1000, 0.0000
7, 0.1000, 0.1000, 0.1000
8, 0.1000, 0.0000, 0.1000
9, 0.2000, 0.0000, 0.0000
10, 0.2000, 0.1000, 0.0000
11, 0.2000, 0.1000, 0.1000
12, 0.2000, 0.0000, 0.1000
13, 0.0000, 0.5000, 0.0000
14, 0.0000, 0.6000, 0.0000
15, 0.0000, 0.6000, 0.1000
16, 0.0000, 0.5000, 0.1000
17, 0.1000, 0.5000, 0.0000
18, 0.1000, 0.6000, 0.0000
19, 0.1000, 0.6000, 0.1000
20, 0.1000, 0.5000, 0.1000
21, 0.2000, 0.5000, 0.0000
22, 0.2000, 0.6000, 0.0000
23, 0.2000, 0.6000, 0.1000
24, 0.2000, 0.5000, 0.1000
*ELEMENT_SOLID
1, 1, 1, 5, 6, 2, 4, 8, 7, 3
2, 1, 5, 9, 10, 6, 8, 12, 11, 7
3, 2, 13, 17, 18, 14, 16, 20, 19, 15
4, 2, 17, 21, 22, 18, 20, 24, 23, 19
*PART
"surface heated"
1, 1
*PART
"body heated"
2, 1
*PROP_THERMAL
1, 0.0, 500.0, 50.0, 0.9, 0.0, 0.0, 1
*MAT_ELASTIC
"conductor"
1, 1000.0, 1.0e7, 0.3, 0, 1
*SET_FACE
"x = 0"
5
1, 2, 3, 4
*LOAD_THERMAL_SURFACE
"flux"
7, 3, 5, 1, 1.0, 0.0, 0.0
*LOAD_THERMAL_BODY
"source"
8, 6, 2, 2, 1.0, 0.0, 0.0, 0
*CURVE
"q"
1
0.0, 1.0e6
1.0, 1.0e6
*CURVE
"Q"
2
0.0, 5.0e6
1.0, 5.0e6
*OUTPUT
1.0, 0.05
*TIME
0.5
*END
