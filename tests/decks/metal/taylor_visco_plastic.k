# Taylor impact with *MAT_VISCO_PLASTIC (two Voce terms): the copper-like rod of examples/taylor_impact.k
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
*MAT_VISCO_PLASTIC
"voce copper"
1, 8960.0, 124.0e9, 0.34
90.0e6, 150.0e6, 10.0, 200.0e6, 2.0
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
