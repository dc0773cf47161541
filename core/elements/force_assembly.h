// Assembly of the element force vectors by node, for a team of threads.
// Every element's force vector is written to its own slice of one buffer
// (element_force_vectors_by_type); then each node subtracts the slices that
// touch it, in the order of the serial assembly: types in the stage's
// order, elements in order, within an element its nodes in order (a node
// listed twice in an element is subtracted twice). No two threads write the
// same node, and each node's sum has one fixed order, so node forces are the
// same to the last bit for any number of threads and equal to the serial
// element-by-element assembly.
#pragma once

#include <cstdint>

// Prepares the gather for the solid types in `order` (type codes, `types`
// of them) over the current mesh, outside any parallel region: builds the
// per-node lists when the element-node lists, counts or node count changed
// since the last call (or after invalidate_force_gather) and sizes the
// vector buffer.
void prepare_force_gather(const int* order, int types);

// Start of the vector buffer of a type (3 x nodes per element x count).
double* force_vectors_of(int type);

// node_force -= the vectors of each node's elements, as a work-shared loop
// over the nodes (one thread alone outside a parallel region).
void gather_node_forces(double* node_force);

// Forgets the per-node lists; the next prepare builds them again. Called
// when a run starts, as element-node lists may have been rewritten.
void invalidate_force_gather();
