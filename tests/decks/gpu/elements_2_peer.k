# Element processing on 2 devices (field 2) with peer copies of the node
# coordinates and forces (option word 1).
*GPU
         0         2
*BETA
         1
*END
