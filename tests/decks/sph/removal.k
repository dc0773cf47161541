# Water (part 1) fills the box [0, 2]^3 on a lattice 0.1 m apart around a
# steel block [0.5, 1.5]^3 (part 2, 2 x 2 x 2 hexahedra) that "*SPH" names as
# the structure the particles meet: the 1000 particles inside the block are
# removed, 7000 stay in their order. A prescribed motion of a node set of the
# block concerns the structure only and does not stop the run. Random initial
# damage (history columns 3 and 6) is drawn before the removal and moves with
# the kept particles.
*UNIT_SYSTEM
SI
*MAT_FLUID
"water"
1, 1000, 2.2e9, 0, 0, 0, 0
0
*MAT_ELASTIC
"steel"
2, 7850, 210e9, 0.3
*PART
"water"
1, 1
*PART
"block"
2, 2
*COMPONENT_BOX
"block"
         1         2         2         2         2         0         0
       0.5       0.5       0.5       1.5       1.5       1.5
*SET_NODE
"block corner"
2
1
*CURVE
"held"
5
0.0, 0.0
1.0, 0.0
*BC_MOTION
"block corner"
2
1, 2, 0, 0, 0, 0, 0.0, 0.0
1, 3, 5, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
0, 0, 0, 0.0, 0
*GEOMETRY_BOX
"water volume"
1, 0
0.0, 0.0, 0.0, 2.0, 2.0, 2.0
*INITIAL_DAMAGE_RANDOM
6, 1, 1.0e6, 1.0, 1.0, 0.0, 0
*SPH
6, 2, 0.0, 0.0, 0.0, 0.0, 0
1, 1, 0.1
*END
