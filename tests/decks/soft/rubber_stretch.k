# A 1 mm cube of *MAT_MOONEY_RIVLIN (C1 = 0.5 MPa, C2 = 0.1 MPa, bulk
# modulus 1 GPa, no Prony terms) stretched in uniaxial tension: three faces
# on symmetry planes, the top pulled at a speed that ramps up to 1 m/s over
# 0.5 ms (a smooth start excites no breathing vibration), to a stretch of
# about 2 at 1.25 ms.
# The axial true stress follows 2 (C1 + C2 / l)(l^2 - 1 / l) and the lateral
# stresses stay near 0.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 5
3, 0.001, 0.001, 0, 3
4, 0, 0.001, 0, 6
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 2
7, 0.001, 0.001, 0.001, 0
8, 0, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_MOONEY_RIVLIN
"rubber"
1, 1000, 1e9, 0, 0, 0, 0
5e5, 1e5
*CURVE
"ramped velocity"
5
0.0, 0.0
5e-4, 1.0
1.0, 1.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 1.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-05
*TIME
0.00125
*END
