$ Opens a scope and ends.
~begin_scope
*PARAMETER
width = 2.0
