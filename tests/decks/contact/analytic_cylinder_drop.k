# A free elastic cube (1 m, 1000 kg) starts 2 mm above an analytic cylinder
# body (a "*COMPONENT_CYLINDER" without elements, radius 100 m, axis along x
# at y = 0.5, z = -100, so its top line lies at z = 0) and falls under
# "*LOAD_GRAVITY" with g = 10 m/s^2. The cylinder pushes the cube's bottom
# nodes out: the cube stops on it instead of falling 0.2 m in 0.2 s.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0.002
2, 1, 0, 0.002
3, 1, 1, 0.002
4, 0, 1, 0.002
5, 0, 0, 1.002
6, 1, 0, 1.002
7, 1, 1, 1.002
8, 0, 1, 1.002
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*PART
"rod"
2, 2
*MAT_ELASTIC
"cube"
         1    1000.0     1.0e9       0.3
*MAT_ELASTIC
"rod"
         2    7850.0    2.1e11       0.3
*COMPONENT_CYLINDER
"rod"
         5         2         0         0         0         0         0
      -5.0       0.5    -100.0       6.0       0.5    -100.0     100.0       0.0
*CONTACT
"cube"
        12
         6         1         6         1       0.0
*LOAD_GRAVITY
"earth"
         3         1         0         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*OUTPUT_NODE
0, 1
0, 7
*OUTPUT
0.0, 0.005
*TIME
0.2
*END
