# The free cube of gravity_cube.k (1000 kg) sliding along x at 1 m/s with a
# "*LOAD_SHEAR" traction of 100 Pa on its bottom face (1 m^2) against the
# sliding: the traction force is 100 N opposing the motion relative to the
# reference velocity (x-velocity curve, 0), so the cube slows at
# 0.1 m/s^2: vx = 1 - 0.1 t, 0.99 m/s at t = 0.1 s.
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
6, 1, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*SET_FACE
"bottom"
         5
1, 2, 3, 4
*LOAD_SHEAR
"drag"
        31
         3         5         6         9         0         0       0.0       0.0
*CURVE
"tau"
6
0.0, 100.0
1.0, 100.0
*CURVE
"reference"
9
0.0, 0.0
1.0, 0.0
*OUTPUT_NODE
0, 7
*OUTPUT
0.0, 0.01
*TIME
0.1
*END
