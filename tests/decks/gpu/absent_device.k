# The solver object alone on a device number the machine does not have.
*GPU
         0         0         0         0         1
*GPU_DEVICE
         3
*END
