# A free elastic steel block (3 x 3 x 6 hexahedra of 20 mm) stretched
# along z at 100 1/s, over 10^4 steps at the default step factor: its
# free vibration keeps its energy (21.5 J) and shares it equally between
# elastic and kinetic on average.
*UNIT_SYSTEM
SI
*COMPONENT_BOX
1, 1, 3, 3, 6
0, 0, 0, 0.06, 0.06, 0.12
*PART
"block"
1, 1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*INITIAL_VELOCITY
6, 1, 0.0, 0, 0, 0, 0, 0.0
0.03, 0.03, 0.06, 0, 0, 100
*OUTPUT_NODE
0, 1
*OUTPUT_NODE
0, 112
*OUTPUT
0.0, 2.8e-4
*TIME
2.8e-2
*END
