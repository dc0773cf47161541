# The bar with the Python elastic material of elastic.py: the same answers
# as the built-in elastic material, under the same rising gravity.
*SCRIPT_PYTHON
../../extensions/python/elastic.py
*INCLUDE
bar_mesh.k
*MAT_USER_PYTHON_1
elastic
1, 1000, 1e7, 0.3
*CURVE
"g"
1
0.0, 0.0
2e-4, 1000.0
1.0, 1000.0
*END
