# A rubber whose fifth Prony modulus is negative: the viscous stress of that
# term would grow without bound, so the set-up refuses it (line 10 holds
# G5 in field 3).
*UNIT_SYSTEM
SI
*MAT_MOONEY_RIVLIN
"rubber"
1, 1100.0, 2.0e9
5.0e5, 1.0e5, 1.0e5, 1.0e-4, 1.0e5, 1.0e-4, 1.0e5, 1.0e-4
1.0e5, 1.0e-4, -1.0e5, 1.0e-4
*TIME
1.0e-6
*END
