# Element processing on the GPU (field 2) for a model that also holds a
# cubic hexahedron (a linear one raised to order 3), a type the device
# modules do not run.
*NODE
1001, 0.0, 0.01, 0.0
1002, 0.001, 0.01, 0.0
1003, 0.001, 0.011, 0.0
1004, 0.0, 0.011, 0.0
1005, 0.0, 0.01, 0.001
1006, 0.001, 0.01, 0.001
1007, 0.001, 0.011, 0.001
1008, 0.0, 0.011, 0.001
*ELEMENT_SOLID
1001, 2, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008
*PART
"cube"
2, 1
*CHANGE_P-ORDER
"raise"
         6         2         3         0
*GPU
         0         1
*END
