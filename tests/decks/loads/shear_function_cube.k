# The free cube of shear_cube.k (1000 kg, stiffer) sliding along x at 1 m/s
# with a "*LOAD_SHEAR" traction on its bottom and top faces (1 m^2 each)
# that is a function of the point's sliding speed: tau = 5000 vtang. The two
# faces' moments cancel, so the cube slides without turning and slows with
# dv/dt = -2 x 5000 v / 1000 = -10 v: v = exp(-10 t), 0.368 m/s at t = 0.1 s.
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
         1    1000.0     1.0e9       0.3
*INITIAL_VELOCITY
6, 1, 1, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0
*SET_FACE
"bottom and top"
         5
1, 2, 3, 4
5, 6, 7, 8
*LOAD_SHEAR
"drag"
        31
         3         5         6         9         0         0       0.0       0.0
*FUNCTION
"tau"
6
5000*vtang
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
