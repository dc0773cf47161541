# A rubber rod (*MAT_MOONEY_RIVLIN, C1 = 0.5 MPa, C2 = 0.1 MPa, bulk
# modulus 100 MPa) of the Taylor quarter mesh hits a rigid frictionless wall
# (the symmetry plane z = 0) at 5 m/s, is compressed and springs back. The
# energy balance of energy.out stays constant.
*UNIT_SYSTEM
SI
*INCLUDE
../../../examples/taylor_mesh.k
*PART
"rod"
1, 1
*MAT_MOONEY_RIVLIN
"rubber"
1, 1000.0, 1e8, 0, 0, 0, 0
5e5, 1e5
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, -5.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*BC_SYMMETRY
7, 0, 0, 0, 0.0
*OUTPUT
1.0, 1e-5
*TIME
1.2e-3
*END
