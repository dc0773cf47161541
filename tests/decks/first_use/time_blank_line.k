$ Blank lines after the data of *TIME, no *END.
*UNIT_SYSTEM
SI
*TIME
1e-6


