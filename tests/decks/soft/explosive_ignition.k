# A 1 mm cube of *MAT_LEE_TARVER held in uniaxial strain: the top is pushed
# at 20 m/s for 1 microsecond (2 % compression, above the ignition threshold
# a = 1 %) and then held. The ignition term starts the reaction, pressure
# growth completes it, and at full reaction the pressure is that of the
# products' JWL form at the held volume with the chemical energy e0_r plus
# the energy of the unreacted explosive at rest.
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
*MAT_LEE_TARVER
"explosive"
1, 1900, 3.5e9, 0, 0, 0, 0
2e8, 0, 1, 7.8e13, -5.0e9, 11.3, 1.13, 0.8938
6.5467e11, 7.1236e9, 4.45, 1.2, 0.35, 6.9e9, 0, 0
0.01, 0.667, 0.667, 0.333, 0, 0, 1e7, 1
1, 0, 1, 1, 2, 1e-4, 0, 0
*CURVE
"push, then hold"
5
0.0, 1.0
1e-6, 1.0
1.01e-6, 0.0
1.0, 0.0
*SET_NODE
"top"
2
5, 6, 7, 8
*BC_MOTION
"top"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, -20.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT
0.0, 5e-07
*TIME
1e-05
*END
