# A free elastic cube of 1 m^3 (1000 kg) under "*LOAD_GRAVITY" along z with
# g = 10 m/s^2: every node falls with z = -g t^2 / 2 and v = -g t, so node 7
# is at z = 1 - 1.25 m and moves at -5 m/s at t = 0.5 s. A second command
# pulls along y with 0 m/s^2 and leaves out added mass. The modulus of
# 4e7 Pa keeps the default step at 2.8 ms, short enough for the kinetic
# energy of the half step to stay within 5 % of the work of gravity over
# 0.1 s.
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
         1    1000.0     4.0e7       0.3
*LOAD_GRAVITY
"earth"
         3         1         0         0
*LOAD_GRAVITY
""
         2         2         1         0
*CURVE
"g"
1
0.0, 10.0
1.0, 10.0
*CURVE
"zero"
2
0.0, 0.0
1.0, 0.0
*OUTPUT_NODE
0, 7
*OUTPUT
0.0, 0.01
*TIME
0.5
*END
