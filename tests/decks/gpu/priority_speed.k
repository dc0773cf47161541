# The solver object alone, devices ordered by speed first.
*GPU
         0         0         0         0         1
*GPU_PRIORITY
         1
*END
