# The GPU solver object (option field 5) for an SPH model: the particles'
# fluid phases run on its device.
*GPU
         0         0         0         0         1
*END
