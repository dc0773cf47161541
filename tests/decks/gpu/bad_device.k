# A requested device number below -1.
*GPU
         0         0         0         0         1
*GPU_DEVICE
        -5
*END
