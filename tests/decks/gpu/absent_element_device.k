# Element processing on the devices of list 2, of which 7 is not a device
# of the machine.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         1         7         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
*END
