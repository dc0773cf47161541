# The bar (built-in elastic) under the same gravity pulse computed by the
# Python function pulse.amplitude(t).
*SCRIPT_PYTHON
../../extensions/python/pulse.py
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*FUNCTION
"pulse"
1
pulse.amplitude(t)
*END
