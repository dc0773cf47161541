# A block of water in the x-y plane (the two-dimensional SPH module,
# formulation field 24), 0.2 m wide and 0.1 m high (16 x 8 = 128 particles
# 0.0125 m apart, 20 kg of a 1 m deep slice), falls at 1 m/s onto a held
# rigid floor of two shells in the plane y = 0, 1 m deep across the plane
# z = 0. No gravity: the impulse the floor takes in sph_contact.out is the
# water's momentum change, and the water's 10 J stay in the energy balance.
*UNIT_SYSTEM
SI
*NODE
1, -0.3, 0.0, -0.5
2, 0.0, 0.0, -0.5
3, 0.3, 0.0, -0.5
4, -0.3, 0.0, 0.5
5, 0.0, 0.0, 0.5
6, 0.3, 0.0, 0.5
*ELEMENT_SHELL
1, 1, 1, 4, 5, 2
2, 1, 2, 5, 6, 3
*PART
"floor"
1, 1
*MAT_RIGID
"rigid floor"
1, 7850, 210e9, 0.3
*PART
"water"
2, 2
*MAT_FLUID
"water"
2, 1000, 2e5, 0, -100, 0, 0
0
*GEOMETRY_BOX
"water column"
1, 0
-0.1, 0.0, 0.0, 0.1, 0.1, 0.0
*SPH
6, 1, 0.0, 0.0, 0.0, 0.0, 24
2, 1, 0.0125, 0.0, 0.0, 0.1, 0.0
*BC_MOTION
"held floor"
1
6, 1, 7, 7, 0, 0, 0.0, 0.0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*INITIAL_VELOCITY
6, 2, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*OUTPUT
0.01, 1e-6
*TIME
0.03
*END
