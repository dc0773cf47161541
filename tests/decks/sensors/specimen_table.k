# A specimen test whose flow table starts as the straight line through the
# initial yield stress 200e6 with the slope 1e9 (no gauge length: the
# command's slope is kept). Function 8 reads the table at a plastic strain
# of 0.015, half-way between positions 2 and 3.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 0.001, 0, 0
3, 0.001, 0.001, 0
4, 0, 0.001, 0
5, 0, 0, 0.001
6, 0.001, 0, 0.001
7, 0.001, 0.001, 0.001
8, 0, 0.001, 0.001
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7850, 210e9, 0.3
*CURVE
"measured force"
1
0.0, 0.0
1.0, 1000.0
*CURVE
"elongation"
2
0.0, 0.0
1.0, 0.001
*SPECIMEN
1
1, 1, 1, 2, 200e6, 1e9, 0.0, 1e-6
0.002
*FUNCTION
"flow stress"
8
specimen(0,0.015)
*OUTPUT
1e-07, 1e-07
*TIME
5e-07
*END
