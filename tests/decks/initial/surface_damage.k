# Random initial damage on the surface of a block of eight 1 mm Johnson-Cook
# hexahedra: each corner point next to the outer surface draws one
# weakest-link sample per external face beside it and keeps the largest.
# The point of each element at the centre of the block has no external face
# and keeps damage 0.
*UNIT_SYSTEM
SI
*INCLUDE
block_mesh.k
*PART
"block"
1, 1
*MAT_JC
"steel"
1, 7850.0, 2.1e11, 0.3
4.0e8, 3.0e8, 0.3
*INITIAL_DAMAGE_SURFACE_RANDOM
6, 1, 0.0122, 4.0, 0.9, 0.0, 0
*OUTPUT_ELEMENT
4, 1
*OUTPUT_ELEMENT
4, 2
*OUTPUT_ELEMENT
4, 3
*OUTPUT_ELEMENT
4, 4
*OUTPUT_ELEMENT
4, 5
*OUTPUT_ELEMENT
4, 6
*OUTPUT_ELEMENT
4, 7
*OUTPUT_ELEMENT
4, 8
*OUTPUT
1.0
*TIME
1e-9
*END
