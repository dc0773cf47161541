# The bar of elastic_python.k read inside a transformation block that shifts
# material IDs by 100: the material's ID and the part's reference to it move
# together, while the constants of the first line (4, 5 and 6 in the fields
# after Poisson's ratio) reach first_line.py as given, which checks them
# against c1 to c3 of the second line.
*SCRIPT_PYTHON
../../extensions/python/first_line.py
*TRANSFORM
"shifted"
0.0, 0.0, 0.0, 0, 0, 0, 100, 0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0
0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0
*INCLUDE
bar_mesh.k
*MAT_USER_PYTHON_1
first_line
1, 1000, 1e7, 0.3, 4.0, 5.0, 6.0
4.0, 5.0, 6.0
*TRANSFORM_END
0
*CURVE
"g"
1
0.0, 0.0
2e-4, 1000.0
1.0, 1000.0
*END
