# A free elastic steel block (60 x 60 x 120 mm, 2 x 2 x 4 hexahedra) set
# stretching along z at 100 1/s about its centre: it vibrates freely and
# keeps its 20.63 J, every row of energy.out, coarse or fine.
*UNIT_SYSTEM
SI
*COMPONENT_BOX
1, 1, 2, 2, 4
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
*OUTPUT
0.0, 2e-6
*TIME
1e-4
*END
