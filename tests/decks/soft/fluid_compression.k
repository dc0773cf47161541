# A 1 mm cube of *MAT_FLUID (water, K = 2.2 GPa, no viscosity, no shear
# stiffness) compressed in uniaxial strain: top pushed at 0.02 m/s for 1 ms.
# The stress is a pure pressure K times the volumetric (logarithmic) strain,
# the same in all three directions: the fluid carries no static shear.
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0, 7
2, 0.001, 0, 0, 7
3, 0.001, 0.001, 0, 7
4, 0, 0.001, 0, 7
5, 0, 0, 0.001, 4
6, 0.001, 0, 0.001, 4
7, 0.001, 0.001, 0.001, 4
8, 0, 0.001, 0.001, 4
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_FLUID
"water"
1, 1000, 2.2e9, 0, 0, 0, 0
0
*CURVE
"constant velocity"
5
0.0, 1.0
1.0, 1.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -0.02, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-05
*TIME
0.001
*END
