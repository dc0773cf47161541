# A foam rod (*MAT_FOAM, density 100, E = 10 MPa, nu = 0, constant crush
# strength 0.2 MPa) of the Taylor quarter mesh hits a rigid frictionless
# wall (the symmetry plane z = 0) at 10 m/s and crushes against it. The
# energy balance of energy.out stays constant while the crush takes up
# most of the kinetic energy.
*UNIT_SYSTEM
SI
*INCLUDE
../../../examples/taylor_mesh.k
*PART
"rod"
1, 1
*MAT_FOAM
"foam"
1, 100, 1e7, 0.0, 0, 0, 0
7, 0, 0
*CURVE
"crush strength"
7
0.0, 2e5
1.0, 2e5
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, -10.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*BC_SYMMETRY
7, 0, 0, 0, 0.0
*OUTPUT
1.0, 5e-6
*TIME
4e-4
*END
