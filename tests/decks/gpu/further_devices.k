# Device lists naming a further device (list 5) and no device module.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         1         1         0         0         0         0         0         0
*END
