# Element processing on the GPU (field 2) with stiffness damping of the bar,
# which the device force stage does not apply.
*LOAD_DAMPING
"stiffness"
         6         1         0    1.0e-7       0.0
*GPU
         0         1
*END
