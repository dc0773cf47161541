*PART
"part A"
*INCLUDE
mesh_a.k
