# Taylor impact with *MAT_TARNVEL (storage and dynamic recovery): the copper-like rod of examples/taylor_impact.k
# (quarter model, 190 m/s onto a rigid wall, 60 us) with this material. The
# energy balance of energy.out stays constant after the impact.
*UNIT_SYSTEM
SI
*PARAMETER
v = 190.0
*INCLUDE
../../../examples/taylor_mesh.k
*PART
"rod"
1, 1
*MAT_TARNVEL
"dislocation copper"
1, 8960.0, 124.0e9, 0.34
50.0e6, 0.3, 3.0, 0.0, 0.0, 1.0e-5, 1.0, 1.0
1.0e30, 5.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 1.0e13, 1.0e13, 7, 0.0, 0.0
*CURVE
"Burgers vector"
7
0.0, 2.56e-10
2000.0, 2.56e-10
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, [-%v], 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*BC_SYMMETRY
7, 0, 0, 0, 0.0
*OUTPUT_NODE
0, 751
*OUTPUT
1.0, 0.5e-6
*TIME
60.0e-6
*END
