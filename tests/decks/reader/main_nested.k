# A deck whose parts live in a sub-folder: part_a.k includes mesh_a.k by a
# name relative to its own folder, and is itself included twice.
*NODE
1, 0.0, 0.0, 0.0
*INCLUDE
parts/part_a.k
*INCLUDE
"copy"
parts/part_a.k
1.0, 1.0, 1.0, 1000
*END
lines after *END are never read
