# Taylor impact with *MAT_HSS (power law, rate return, filtered viscous stress): the copper-like rod of examples/taylor_impact.k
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
*MAT_HSS
"rate-dependent copper"
1, 8960.0, 124.0e9, 0.34
90.0e6, 292.0e6, 0.31, 20.0, 1.0e-6, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.025, 1.0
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
