# The particle module on device 1 of the particle list (list 3): the
# solver object drives that device only.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         1         1         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
*END
