$ A conversion block whose system name is followed by a note: the note does
$ not matter, the steel card in SI units is converted into the model's MMTONS.
*UNIT_SYSTEM
MMTONS
*INCLUDE
../setup/cube_mesh.k
*PART
"cube"
         1         1
~CONVERT_FROM_SI   old data
*MAT_ELASTIC
"steel"
         1    7850.0    2.1e11       0.3
~END_CONVERT
*TIME
     0.001
*END
