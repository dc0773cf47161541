# The particle list (list 3) names only device 5, which a machine of two
# devices does not have: an input error at its field ends the run.
*GPU_ADVANCED
         0         0         0         0         0         0         0         0
         1         1         0         0         0         0         0         0
         1         5         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
         0         0         0         0         0         0         0         0
*END
