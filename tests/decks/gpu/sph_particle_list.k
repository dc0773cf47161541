# The SPH engine on the device of the particle list (list 3: device 0),
# though the element list (list 2) names device 1 first: the solver object
# uses both, and the particles go where the particle list says.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         1         1         0         0         0         0         0         0
         1         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
*END
