$ Beside part 1, a titled part command with part ID -3: the error names its
$ data line (line 10), not its title line.
*INCLUDE
cube_mesh.k
*PART
"cube"
         1         1
*PART
"zero"
        -3         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*END
