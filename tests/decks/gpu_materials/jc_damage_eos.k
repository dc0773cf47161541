# A copper rod (the Taylor mesh, 525 linear hexahedra) hits the wall at
# 400 m/s: Johnson-Cook plasticity with Johnson-Cook damage (failure type 1:
# a failed point drops its deviator, a quarter of failed points erodes the
# element) and a Gruneisen equation of state for the pressure. Elements at
# the impact face erode within the first microseconds.
*UNIT_SYSTEM
SI
*PARAMETER
v = 400.0
*INCLUDE
../../../examples/taylor_mesh.k
*PART
"copper rod"
1, 1
*PROP_DAMAGE_JC
"copper damage"
1, 1, 0, 0.0, 0.0
0.54, 4.89, -3.03, 0.014, 1.12, 1.0, 293.0, 1356.0
*EOS_GRUNEISEN
1, 1.49, 2.02
*MAT_JC
"OFHC copper"
1, 8960.0, 124.0e9, 0.34, 1.0, 0.0, 1.0
90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0
383.0, 0.9
*INITIAL_VELOCITY
6, 1, 0.0, 0.0, [-%v], 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*BC_SYMMETRY
7, 0, 0, 0, 0.0
*OUTPUT_NODE
0, 751
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 505
*OUTPUT
5.0e-6, 0.5e-6
*TIME
15.0e-6
*END
