// Rows of the element history file element.out and the node history file
// node.out for the elements and nodes that "*OUTPUT_ELEMENT" and
// "*OUTPUT_NODE" select. The history output driver calls both at history
// output times; the files and their column headers are opened before the
// first step. A writer whose file is not open writes nothing.
#pragma once

// One row per integration point of every selected element (pairs of element
// index and solid type in ip_output_element), in list order: time, element
// user ID, point number, six stresses, six strains, the point's volume, its
// effective plastic strain and its damage (at most 1). With element
// processing on the GPUs the stresses, strains and plastic strains come from
// the device. Types other than 1-9 write nothing.
void write_element_histories();

// One row per selected node (ip_output_inode), in list order: time, node
// user ID, coordinates, displacements, velocity, acceleration, the nodal
// force of the node's output record (reals 1-3 of ip_output_rnode) and the
// impulse intensity (0 unless impulse output is on).
void write_node_histories();
