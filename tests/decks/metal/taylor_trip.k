# Taylor impact with *MAT_TRIP (two phases above the martensite start): the copper-like rod of examples/taylor_impact.k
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
*PROP_THERMAL
4, 0.0, 383.0, 400.0, 0.9, 293.0
*MAT_TRIP
"two-phase rod"
1, 8960.0, 124.0e9, 0.34
0.0, 0.0261713, 1.0e-8, 0.0, 3.3065173, 1.0e-8, 10.0, 0.0
0.0, 0.7557836, 1.0e-8, 0.0, 7.3068527, 1.0e-8, 5.0, 0.0
200.0, 0.0, 1.0, 1.0, 7, 0.0, 3, 4
0.2
*CURVE
"transformation curve"
7
0.0, 10.0
500.0, 0.01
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
