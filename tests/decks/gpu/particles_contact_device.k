# The GPU solver object with the particle module (field 3) and the contact
# module (field 4): the particles of the particle domain and the contact
# search run on its device.
*GPU
         0         0         1         1
*END
