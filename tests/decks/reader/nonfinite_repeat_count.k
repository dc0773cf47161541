$ An infinite count would repeat the block without end.
~repeat [2^1024]
*PARAMETER
width = 2.0
~end_repeat
*END
