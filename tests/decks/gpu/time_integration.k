# The device time integration (field 1): the selective-mass-scaling solve
# on a device; refused for a model without "*SMS".
*GPU
         1         0
*END
