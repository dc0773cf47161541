# A load function that raises in step 10: the traceback block, the results
# reached written, status 1.
*SCRIPT_PYTHON
../../extensions/python/raises.py
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*FUNCTION
"raises"
1
raises.amplitude(t)
*END
