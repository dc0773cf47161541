// Whether the node stages of a step (accelerations, velocity and coordinate
// update) may treat every node from its own values alone, in one pass over
// the nodes that keeps a node's values in registers between the steps of
// the stage.
//
// That holds where the node-constraint tables couple no node to another:
// at most one dependency level, no tied or transition node (no entry in the
// constrained-node lists), every node in the level's free list in node
// order with a stencil of the node itself alone; no cubic hexahedra and no
// cubic face whose interior nodes move with the others. The general paths
// of the stages give such a model the same operations node by node; the
// one-pass forms take exactly those operations in the same order, so their
// results are the same to the last bit.
#pragma once

#include <cstdint>

// The checks that need no pass over the nodes: the level count, the list
// sizes and the element types.
bool node_tables_uncoupled();

// The checks over every node's stencil and every face's interpolation flag,
// on the team: called by every thread of the team (or by one thread outside
// a region) with the same shared flag, 0 on entry; sets it to 1 when a node
// or face couples nodes. Ends with a barrier, so every thread reads the
// result. Only meaningful after node_tables_uncoupled() gave true.
void find_coupled_nodes(std::int32_t& coupled);
