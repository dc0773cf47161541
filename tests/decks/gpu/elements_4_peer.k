# Element processing on 4 devices (field 2) with peer copies of the node
# coordinates and forces (option word 1).
*GPU
         0         4
*BETA
         1
*END
