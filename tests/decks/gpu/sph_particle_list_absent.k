# The particle list (list 3) names only device 5, which the plan of two
# devices (the element list's device 1 and device 0) does not hold: the
# engine finds no device of its list and the run ends with an error.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         1         1         0         0         0         0         0         0
         1         5         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
*END
