# A Python material whose set_mat_state_variables declares values that do
# not fit the point's history (too_many_history.py): status 1 at set-up.
*SCRIPT_PYTHON
../../extensions/python/too_many_history.py
*INCLUDE
bar_mesh.k
*MAT_USER_PYTHON_1
too_many_history
1, 1000, 1e7, 0.3
*CURVE
"g"
1
0.0, 1000.0
1.0, 1000.0
*END
