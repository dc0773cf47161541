# A bar of 4 linear hexahedra (4 x 1 x 1 mm) at rest. Section 1 lies in the
# plane x = 10 mm, beyond the bar; section 2 looks for element faces normal to
# z, and every inner face of the bar is normal to x; the J-integral cylinder of radius 50 mm around the bar's axis passes
# through no element. Each set-up reports that it cuts no element, the run
# ends normally and every row holds zeros.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.001, 0, 0
3, 0.002, 0, 0
4, 0.003, 0, 0
5, 0.004, 0, 0
6, 0, 0.001, 0
7, 0.001, 0.001, 0
8, 0.002, 0.001, 0
9, 0.003, 0.001, 0
10, 0.004, 0.001, 0
11, 0, 0, 0.001
12, 0.001, 0, 0.001
13, 0.002, 0, 0.001
14, 0.003, 0, 0.001
15, 0.004, 0, 0.001
16, 0, 0.001, 0.001
17, 0.001, 0.001, 0.001
18, 0.002, 0.001, 0.001
19, 0.003, 0.001, 0.001
20, 0.004, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 7, 6, 11, 12, 17, 16
2, 1, 2, 3, 8, 7, 12, 13, 18, 17
3, 1, 3, 4, 9, 8, 13, 14, 19, 18
4, 1, 4, 5, 10, 9, 14, 15, 20, 19
*PART
"bar"
1, 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*COORDINATE_SYSTEM_FIXED
"plane 1"
1, 0.01, 0.0005, 0.0005, 0, 0
0, 1, 0, 0, 0, 1
*COORDINATE_SYSTEM_FIXED
"plane 2"
2, 0.002, 0.0005, 0.0005, 0, 0
1, 0, 0, 0, 1, 0
*OUTPUT_SECTION
"beyond the bar"
1, 6, 1, 1, 0, 0
*OUTPUT_SECTION
"no face in its plane"
2, 6, 1, 2, 0, -1
*OUTPUT_J_INTEGRAL
"ring around nothing"
1, 6, 1, 2, 0.05, 0, 0
*OUTPUT
0.0, 1e-06
*TIME
3e-06
*END
