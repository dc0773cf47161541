$ *SPH followed by a blank line only.
*UNIT_SYSTEM
SI
*SPH

*TIME
1e-4
*END
