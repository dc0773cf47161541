$ A conversion block without a system name converts nothing, also inside a
$ block of another system: the steel card is already in MMTONS units.
*UNIT_SYSTEM
MMTONS
*INCLUDE
../setup/cube_mesh.k
*PART
"cube"
         1         1
~CONVERT_FROM_SI
~CONVERT_FROM_
*MAT_ELASTIC
"steel"
         1   7.85e-9    2.1e05       0.3
~END_CONVERT
~END_CONVERT
*TIME
     0.001
*END
