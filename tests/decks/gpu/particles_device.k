# The GPU solver object with the particle module (field 3): the particles
# of the particle domain run on its device.
*GPU
         0         0         1
*END
