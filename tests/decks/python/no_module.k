# A load function of a module that no "*SCRIPT_PYTHON" names: the missing
# module is named, status 1.
*INCLUDE
bar_mesh.k
*MAT_ELASTIC
1, 1000, 1e7, 0.3
*FUNCTION
"unknown module"
1
nomodule.amplitude(t)
*END
