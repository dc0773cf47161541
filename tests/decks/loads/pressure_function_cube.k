# The free cube of pressure_cube.k (1000 kg) moving along x at 2 m/s, with
# a "*LOAD_PRESSURE" on its bottom face whose pressure is a function of the
# point: p = -5 znorm vx dist, with the unit normal znorm = -1, the velocity
# vx = 2 m/s and the record value dist = 10 m, the distance from the
# shadowing system's origin (0.5, 0.5, -10) to the face centre. So p = 100
# Pa as in pressure_cube.k: the cube rises by a t^2 / 2 with a = 0.1 m/s^2
# and load_pressure.out reports |F| = 100 N.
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
*INITIAL_VELOCITY
6, 1, 2, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*COORDINATE_SYSTEM_FIXED
"below"
         4       0.5       0.5     -10.0         0         0
       1.0       0.0       0.0       0.0       1.0       0.0
*SET_FACE
"bottom"
         5
1, 2, 3, 4
*LOAD_PRESSURE
"under"
        21
         3         5         6       1.0       0.0       0.0         4
*FUNCTION
"p of the point"
6
-5*znorm*vx*dist
*OUTPUT_NODE
0, 7
*OUTPUT
0.0, 0.01
*TIME
0.1
*END
