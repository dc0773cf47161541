# A module with a syntax error: the traceback block and status 1.
*SCRIPT_PYTHON
../../extensions/python/bad_syntax.py
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*CURVE
"g"
1
0.0, 1000.0
1.0, 1000.0
*END
