# The metal cube of metal/metal_tension.k with Hosford-Coulomb damage
# (damage code 12): the device metal kernel is not compiled for that
# criterion, so the whole stress update stays on the host, which the report
# says, and the run matches the CPU run.
*UNIT_SYSTEM
SI
*NODE
1, 0.0, 0.0, 0.0, 7
2, 0.001, 0.0, 0.0, 0
3, 0.001, 0.001, 0.0, 0
4, 0.0, 0.001, 0.0, 6
5, 0.0, 0.0, 0.001, 4
6, 0.001, 0.0, 0.001, 0
7, 0.001, 0.001, 0.001, 0
8, 0.0, 0.001, 0.001, 1
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
"cube"
1, 1
*PROP_THERMAL
3, 0.0, 460.0, 45.0, 0.9, 293.0
*PROP_DAMAGE_HC
"Hosford-Coulomb fracture"
5, 1, 0, 0.0, 0.0
1.0, 1.2, 0.1, 2.0, 0.0, 0.0, 0.0, 0.0
*MAT_METAL
"tabulated steel"
1, 7850.0, 2.1e11, 0.3, 5, 3
2, 0.3, 0, 0.02, 1.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
*CURVE
"flow stress"
2
0.0, 3.0e8
0.02, 3.6e8
0.05, 4.1e8
0.2, 5.0e8
1.0, 6.0e8
*CURVE
"pull velocity"
1
0.0, 0.0
5e-6, 1.0
1.0, 1.0
*SET_NODE
"pulled face"
2
2, 3, 6, 7
*BC_MOTION
"pulled face"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 1, 1, 1, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
1.0, 5e-06
*TIME
1e-04
*END
