# The Taylor rod of the examples (525 linear hexahedra of Johnson-Cook
# copper at 190 m/s on a frictionless wall) with an erosion time step: the
# two elements on the axis at the wall, squashed most, erode once their
# time step falls below 34 ns (at about 37 and 42 us). Their erosion is
# pending from the time step calculation of one step until the stress
# update of the next.
*UNIT_SYSTEM
SI
*INCLUDE
../../../examples/taylor_mesh.k
*PART
"copper rod"
1, 1, 0, 0, 0, 3.4e-8
*MAT_JC
"OFHC copper"
1, 8960.0, 124.0e9, 0.34
90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0
383.0, 0.9
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, -190.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*BC_SYMMETRY
7, 0, 0, 0, 0.0
*OUTPUT_NODE
0, 751
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 22
*OUTPUT
1.0, 0.5e-6
*TIME
50.0e-6
*END
