# The free cube of gravity_cube.k (1000 kg) with "*LOAD_PRESSURE" p = 100 Pa
# on its bottom face (z = 0, area 1 m^2, outward normal -z): the pressure
# pushes the cube up with F = p A = 100 N, a = 0.1 m/s^2, so node 7 rises by
# 0.5 mm and moves at 0.01 m/s at t = 0.1 s; load_pressure.out reports
# |F| = Fz = 100 N and the area 1 m^2.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*MAT_ELASTIC
"soft"
         1    1000.0     1.0e7       0.3
*SET_FACE
"bottom"
         5
1, 2, 3, 4
*LOAD_PRESSURE
"under"
        21
         3         5         6       1.0       0.0       0.0         0
*CURVE
"p"
6
0.0, 100.0
1.0, 100.0
*OUTPUT_NODE
0, 7
*OUTPUT
0.0, 0.01
*TIME
0.1
*END
