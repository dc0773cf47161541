$ The pulled cube with the test library's elastic model (mat_user_1).
*INCLUDE
pull_cube.k
*MAT_USER_1
"steel"
1, 7850.0, 2.1e11, 0.3
*END
