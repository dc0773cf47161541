# A 1 mm cube of *MAT_BERGSTROM_BOYCE with network A only (mu = 1 MPa,
# locking stretch 5, bulk modulus 1 GPa) in simple shear: the bottom face
# held, the top face (z = 1 mm) moved along x, so F = I + g e_x e_z up to
# g = 0.5. The eight-chain stress goes with the left tensor B = F F^T: a
# normal stress difference s_xx - s_yy = mu' g^2 along the shearing
# direction, none between z and y (s_zz = s_yy), shear stress mu' g.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 2
6, 0.001, 0, 0.001, 2
7, 0.001, 0.001, 0.001, 2
8, 0, 0.001, 0.001, 2
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_BERGSTROM_BOYCE
"elastomer"
1, 1000, 1e9, 0, 0, 0, 0
1e6, 5.0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0, 0, 0, 0, 0
0, 0, 0, 0
*CURVE
"ramped velocity"
5
0.0, 0.0
5e-4, 1.0
1.0, 1.0
*CURVE
"held"
6
0.0, 0.0
1.0, 0.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 5, 1.0, 0
1, 3, 6, 1.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 2.5e-05
*TIME
0.00075
*END
