$ *SPH whose contact structure names a part the model lacks.
*UNIT_SYSTEM
SI
*SPH
6, 1
*TIME
1e-5
*END
