$ A scope opened and never closed in its file.
*PARAMETER
length = 1.0
~begin_scope
*PARAMETER
width = 2.0
*END
