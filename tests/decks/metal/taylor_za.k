# Taylor impact with *MAT_ZA (OFHC copper constants): the copper-like rod of examples/taylor_impact.k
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
*PROP_THERMAL
3, 0.0, 383.0, 400.0, 0.9, 293.0
*MAT_ZA
"OFHC copper"
1, 8960.0, 124.0e9, 0.34, 0, 3
65.0e6, 0.0, 1.0, 0.0, 0.5, 0.0, 890.0e6, 0.0
0.0028, 0.000115, 0.0, 0.0, 1.0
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
