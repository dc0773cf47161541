# A closed box of six shells (1 m a side, rigid, normals outward, part 2) is filled
# with water (part 1) on a lattice 0.1 m apart: ten points along each axis
# from face to face, 1 kg each (1000 kg/m^3 x 0.1^3 m^3).
*UNIT_SYSTEM
SI
*NODE
1, 0, 0, 0
2, 1, 0, 0
3, 1, 1, 0
4, 0, 1, 0
5, 0, 0, 1
6, 1, 0, 1
7, 1, 1, 1
8, 0, 1, 1
*ELEMENT_SHELL
       1       2       1       4       3       2
       2       2       5       6       7       8
       3       2       1       2       6       5
       4       2       2       3       7       6
       5       2       3       4       8       7
       6       2       4       1       5       8
*MAT_FLUID
"water"
1, 1000, 2.2e9, 0, 0, 0, 0
0
*MAT_RIGID
"rigid box"
2, 7850, 210e9, 0.3
*PART
"water"
1, 1
*PART
"box"
2, 2
*GEOMETRY_PART
"box volume"
1, 0
2
*SPH
0, 0, 0.0, 0.0, 0.0, 0.0, 0
1, 1, 0.1
*END
