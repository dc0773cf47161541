# Element processing on the GPU (field 2) on 2 devices.
*GPU
         0         2
*END
