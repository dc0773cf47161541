$ The pulled bar past yield with the test library's von Mises plasticity
$ (mat_user_2): initial yield stress c1 = 2e8, hardening modulus c2 = 2e9.
*INCLUDE
pull_cube.k
*MAT_USER_2
"mild steel"
1, 7850.0, 2.1e11, 0.3
2.0e8, 2.0e9
*END
