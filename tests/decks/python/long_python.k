# One free hexahedron of the Python elastic material, run for a long time
# (stopped from outside while the interpreter is loaded).
*SCRIPT_PYTHON
../../extensions/python/elastic.py
*NODE
1, 0, 0, 0
2, 0.01, 0, 0
3, 0.01, 0.01, 0
4, 0, 0.01, 0
5, 0, 0, 0.01
6, 0.01, 0, 0.01
7, 0.01, 0.01, 0.01
8, 0, 0.01, 0.01
*ELEMENT_SOLID
1, 1, 1, 2, 3, 4, 5, 6, 7, 8
*PART
1, 1
*MAT_USER_PYTHON_1
elastic
1, 7850, 210e9, 0.3
*INITIAL_VELOCITY
6, 1, 1.0, 0, 0, 0, 0, 0
*TIME
100.0
*END
