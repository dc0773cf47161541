# Two different files with the module name "m": the second is refused.
*SCRIPT_PYTHON
../../extensions/python/m.py
../../extensions/python/other/m.py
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
