# Particles on the GPU named through the device lists (list 3), a device
# module not in this build.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         1         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
*END
