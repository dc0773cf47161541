# The device time integration (field 1), which this build does not run.
*GPU
         1         0
*END
