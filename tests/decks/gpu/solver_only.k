# The GPU solver object alone: no device module, option field 5 set.
*GPU
         0         0         0         0         1
*END
