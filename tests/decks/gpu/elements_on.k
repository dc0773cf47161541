# Element processing on the GPU (field 2) on the devices of the run.
*GPU
         0         1
*END
