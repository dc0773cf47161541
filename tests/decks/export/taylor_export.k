# The Taylor impact of examples/ (a copper rod hits a rigid wall at
# 190 m/s) with a restart dump at 30 us that exports the rod as a new model.
# The rod is the coarse one of ../metal/taylor_mesh_coarse.k (104 elements,
# the mass of examples/taylor_mesh.k); node 183 is the centre of its free end.
*UNIT_SYSTEM
SI
*INCLUDE
../metal/taylor_mesh_coarse.k
*PART
"copper rod"
1, 1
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
0, 183
*OUTPUT_ELEMENT
4, 1
*OUTPUT
5.0e-6, 0.5e-6, 30.0e-6
0, 0, 0, 0, 2
*OUTPUT_STATE
100, 0
*TIME
60.0e-6
*END
