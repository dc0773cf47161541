# A Python material that raises in step 10: the traceback block, the results
# reached written, status 1.
*SCRIPT_PYTHON
../../extensions/python/raises.py
*INCLUDE
bar_mesh.k
*MAT_USER_PYTHON_1
raises
1, 1000, 1e7, 0.3
*CURVE
"g"
1
0.0, 1000.0
1.0, 1000.0
*END
