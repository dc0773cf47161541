$ A mistyped command word.
*UNIT_SYSTEM
SI
*TIEM
1e-5
*END
