# Curves and thermal properties that material records name, inside a
# "*TRANSFORM" block with a material offset of 100 and an other offset of
# 10: curve 12 of the block is curve 22, thermal properties 3 and 4 are 103
# and 104, and the burn-rate curve of the propellant, the transformation
# curve and the two phase properties of the TRIP steel, the Burgers-vector
# curve of the Tarnvel alloy and the matrix curve of the fibre composite
# name them so. A free steel cube outside the block, at rest.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0
2, 0.01, 0.0, 0.0
3, 0.01, 0.01, 0.0
4, 0.0, 0.01, 0.0
5, 0.0, 0.0, 0.01
6, 0.01, 0.0, 0.01
7, 0.01, 0.01, 0.01
8, 0.0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_ELASTIC
1, 7800.0, 210.0e9, 0.3
*TRANSFORM
"block"
0.0, 0.0, 0.0, 0, 0, 0, 100, 10
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*CURVE
"shared curve"
12
0.0, 2.0
2000.0, 2.0
*PROP_THERMAL
"austenite"
3, 1.8e-5, 500.0, 20.0, 0.9, 293.0
*PROP_THERMAL
"martensite"
4, 1.2e-5, 450.0, 30.0, 0.9, 293.0
*MAT_POWDER_BURN
"propellant"
2, 1600.0
718.0, 1.25, 3.5e6, 1.0e-3, 12, 293.0, 1.0e5
*MAT_TRIP
"TRIP steel"
3, 7800.0, 200.0e9, 0.3
0.0, -20.0, 1.0e-8, 0.0, -18.0, 1.0e-8, 5.0, 0.0
0.0, -19.0, 1.0e-8, 0.0, -17.0, 1.0e-8, 5.0, 0.0
600.0, 0.01, 1.0, 1.0, 12, 0.0, 3, 4
0.0, 1.0
*MAT_TARNVEL
"aluminium alloy"
4, 2700.0, 70.0e9, 0.33
10.0e6, 0.3, 3.06, 1.0e-8, 0.01, 50.0e-6, 1.0, 1.0
10.0, 10.0, 1.0, 1.0, 1.0, 1.0e-4, 1.7e-4, 1.3e5
6.7e4, 0.0, 0.0, 1.0e12, 1.0e10, 12, 0.3, 1.0
1.0e-6, 1.0, 1.0, 1.0, 2.0e5, 1.0, 1.0, 0
*MAT_ORTHOTROPIC_2
"carbon-epoxy"
5, 1550.0, 3.5e9, 0.35, 230.0e9
0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0
12, 0.6, 0.0, 0.0, 2.0e9
*TRANSFORM_END
1
*OUTPUT
1.0e-5, 1.0e-6
*TIME
1.0e-5
*END
