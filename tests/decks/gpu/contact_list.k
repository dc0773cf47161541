# Contact on the GPU named through the device lists (list 4): device 0.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         1         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
*END
