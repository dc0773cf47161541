# The solver object alone on the device the command file names.
*GPU
         0         0         0         0         1
*GPU_DEVICE
         2
*END
