$ A deck asking for user material 3, which the test library lacks.
*INCLUDE
pull_cube.k
*MAT_USER_3
"steel"
1, 7850.0, 2.1e11, 0.3
*END
