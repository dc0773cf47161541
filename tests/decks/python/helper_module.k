# A module named like an entry of the "pymodules" folder that the run
# looks for beside the program.
*SCRIPT_PYTHON
../../extensions/python/helper.py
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
