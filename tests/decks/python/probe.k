# The batch interface of the module "quentar" checked from inside a Python
# material (probe.py raises when a check fails), which then behaves as the
# elastic material.
*SCRIPT_PYTHON
../../extensions/python/probe.py
*INCLUDE
bar_mesh.k
*MAT_USER_PYTHON_1
probe
1, 1000, 1e7, 0.3
7.5, 8.5
*CURVE
"g"
1
0.0, 0.0
2e-4, 1000.0
1.0, 1000.0
*END
