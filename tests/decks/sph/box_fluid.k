# A cube of water, 1 m a side, filled with SPH particles 0.1 m apart: ten
# particles along each axis at 0.05 .. 0.95, 1 kg each.
*UNIT_SYSTEM
SI
*PART
"water"
1, 1
*MAT_FLUID
"water"
1, 1000, 2.2e9, 0, 0, 0, 0
0
*GEOMETRY_BOX
"water volume"
1, 0
0.0, 0.0, 0.0, 1.0, 1.0, 1.0
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 0
1, 1, 0.1
*END
