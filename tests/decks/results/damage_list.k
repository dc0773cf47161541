# A hexahedron (damage 0.2) and a linear tetrahedron (damage 0.6, one
# integration point for its four corners) sharing three nodes, with the
# damage list at every global output.
*UNIT_SYSTEM
SI
*NODE
101, 0, 0, 0
102, 0.01, 0, 0
103, 0.01, 0.01, 0
104, 0, 0.01, 0
105, 0, 0, 0.01
106, 0.01, 0, 0.01
107, 0.01, 0.01, 0.01
108, 0, 0.01, 0.01
109, 0.005, 0.005, 0.02
*ELEMENT_SOLID
10, 1, 101, 102, 103, 104, 105, 106, 107, 108
20, 2, 105, 106, 107, 109
*PART
1, 1
2, 1
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3
4.0e8, 3.0e8, 0.3
*FUNCTION
"low"
1
0.2
*FUNCTION
"high"
2
0.6
*INITIAL_DAMAGE_FUNCTION
6, 1, 1
*INITIAL_DAMAGE_FUNCTION
6, 2, 2
*OSKE_VARIN
1.0
*OUTPUT
1.0
*TIME
1e-9
*END
