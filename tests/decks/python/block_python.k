# A free 10 x 10 x 10 block of the Python elastic material (1000 hexahedra)
# squeezed by an initial velocity that grows with z: enough elements for the
# element stages to run on a team of threads.
*UNIT_SYSTEM
SI
*SCRIPT_PYTHON
../../extensions/python/elastic.py
*PART
"block"
1, 1
*MAT_USER_PYTHON_1
elastic
1, 1000, 1e7, 0.3
*COMPONENT_BOX
"block"
         7         1        10        10        10         0         0
       0.1       0.1       0.1       0.0       0.0       0.0
*FUNCTION
"squeeze"
7
-10.0*Z
*INITIAL_VELOCITY
6, 1, 0, 0, fcn(7), 0, 0, 0
*OUTPUT
1e-03, 1e-04
*TIME
1.5e-03
*END
