$ The pulled cube with the built-in elastic model.
*INCLUDE
pull_cube.k
*MAT_ELASTIC
"steel"
1, 7850.0, 2.1e11, 0.3
*END
