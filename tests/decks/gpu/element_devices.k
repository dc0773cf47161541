# Element processing on the GPU (field 2), a device module not in this build.
*GPU
         0         1         0         0
*END
