$ Two titled part commands with the same part ID: the error names the
$ data line of the second command (line 10), not its title line.
*INCLUDE
cube_mesh.k
*PART
"first"
         1         1
*PART
"second"
         1         1
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
*END
