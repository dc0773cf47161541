# A function of three arguments called with two: the argument-count message
# naming the function, status 1.
*SCRIPT_PYTHON
../../extensions/python/three_args.py
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*FUNCTION
"two arguments"
1
three_args.scale(t, 2.0)
*END
