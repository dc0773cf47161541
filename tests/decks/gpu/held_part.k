# Every translation of part 1 held: no degree of freedom of
# the selective-mass-scaling system is free.
*BC_MOTION
P, 1, XYZ
*END
