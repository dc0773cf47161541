*NODE
1, 0.0, 0.0, 0.0
*INCLUDE
sub\inc.k
*END
