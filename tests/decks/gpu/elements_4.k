# Element processing on the GPU (field 2) on 4 devices.
*GPU
         0         4
*END
