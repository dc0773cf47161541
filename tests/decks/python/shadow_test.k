# A module named like a built-in or standard module (test.py): refused.
*SCRIPT_PYTHON
../../extensions/python/test.py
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
