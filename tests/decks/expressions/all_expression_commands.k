# Every command of the parameters, load curves, functions, tables, maps and
# paths in one small model: one free hexahedron of 10 mm steel run for a few
# steps, with parameters in data lines and in a title. Function 20 reads the
# table and the map during the run (6 + 10 * 1.5 = 21 at every time);
# function 21 is a function of time that the run writes at every output time.
*PARAMETER
size = 0.01
*PARAMETER_GLOBAL
scale = 2.0
*PARAMETER_DEFAULT
row = 2
*NODE
1, 0, 0, 0
2, %size, 0, 0
3, %size, %size, 0
4, 0, %size, 0
5, 0, 0, [%size]
6, [%size*1], 0, [%size]
7, %size, %size, %size
8, 0, %size, [2*%size/2]
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*CURVE
"ramp to [%scale]"
1
0.0, 0.0
1.0, [%scale]
*CURVE
"user output curve"
2
0.0, 1.0
1.0, 1.0
*OUTPUT_USER
"user history"
         1abscissa                                         0         3
value                                            2         5
*FUNCTION
"hardening"
10
100+50*epsp
*FUNCTION
"constant"
11
5
*FUNCTION
"sampled over time"
12, 0, 0, 0, 3
sinr(t*1e5)
*FUNCTION
"integrated"
13, 1
2
*FUNCTION_STATIC
"position field"
14
1+1000*X
*FUNCTION
"table and map"
20
table(5, %row, 3)+10*map(9, 0.5, 0.5)+0*t
*FUNCTION
"time"
21
1+t*1000+crv(1, 0.5)*0+fcn(11)*0
*TABLE
"two rows"
5, 3
1, 2, 3
4, 5, 6
*MAP
9, 2, 2
0, 1, 2, 3
*PATH
3
0, 0, 0
1, 0, 0
1, 1, 0
*TRANSFORM
shift
0, 0, 0
0, 0, 0, 10, 0, 0
*PATH
4
0, 0, 0
0, 2, 0
*TRANSFORM_END
1
*OUTPUT
0.0, 1e-6
*TIME
5e-6
*END
