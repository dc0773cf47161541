# A yield stress that varies through the part: *MAT_METAL takes its yield
# curve from the field function 4, 1e8 (1 + 1000 X) Pa with X the initial x
# coordinate (m) of the integration point. A 1 mm steel cube, held at x = 0
# and pulled at 1 m/s at x = 1 mm, yields at every point; each point's von
# Mises stress then equals the field value at that point.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 5
2, 0.001, 0, 0, 5
3, 0.001, 0.001, 0, 5
4, 0, 0.001, 0, 5
5, 0, 0, 0.001, 5
6, 0.001, 0, 0.001, 5
7, 0.001, 0.001, 0.001, 5
8, 0, 0.001, 0.001, 5
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_METAL
1, 7850, 210e9, 0.3
4
*FUNCTION_STATIC
"yield stress"
4
1e8*(1+1000*X)
*CURVE
"pull velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"held end"
1
1, 4, 5, 8
*SET_NODE
"pulled end"
2
2, 3, 6, 7
*BC_MOTION
"held end"
1
1, 1, 1, 0, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*BC_MOTION
"pulled end"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-07
*TIME
2e-06
*END
