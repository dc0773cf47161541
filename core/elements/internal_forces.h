// Internal forces of the nine solid types: every integration point's stress,
// taken to global axes (sigma = R s R^T with the stored rotation), becomes
// nodal forces f_a,i = sum_k V_k sum_j sigma_ij dN_a/dx_j, which are
// subtracted from node_force (the driver clears it before the first type).
// The shape-function gradients are formed from the stored natural-coordinate
// gradients and the tabulated natural derivatives: per point and natural
// coordinate c the traction q_c = V sigma grad(c), then per node
// sum_c dN_a/dc q_c.
//
// Skipped elements add nothing: tetl rigid elements (the fail flag is not
// tested); tetq, tetc, priq, pric failed elements; hexl, hexq, hexc failed
// or rigid elements; pril none (a failed pril carries zero stress). hexl
// replaces each point's mean stress by the element's volume-weighted mean.
//
// Assembly: the elements of a block compute their force vectors into a
// block-local buffer, then the block's vectors are subtracted from
// node_force in element order. The summation order per node is therefore
// fixed: types in driver order, elements in order, within an element points
// in order. A team computes every element's vector into a buffer instead
// (element_force_vectors_by_type) and gathers them per node in the same
// order (force_assembly.h), so both ways give the same bits.
#pragma once

#include "core/elements/solid_arrays.h"

void internal_forces_tetl(const SolidArrays& a);
void internal_forces_tetq(const SolidArrays& a);
void internal_forces_tetc(const SolidArrays& a);
void internal_forces_hexl(const SolidArrays& a);
void internal_forces_hexq(const SolidArrays& a);
void internal_forces_hexc(const SolidArrays& a);
void internal_forces_pril(const SolidArrays& a);
void internal_forces_priq(const SolidArrays& a);
void internal_forces_pric(const SolidArrays& a);
// The routine of a type code (1-9); other codes do nothing.
void internal_forces_by_type(const SolidArrays& a);

// Every element's force vector (3 per node, node order, zeros for a skipped
// element) into vectors + 3 N e0, as a work-shared loop without a barrier at
// its end (one thread alone outside a parallel region).
void element_force_vectors_by_type(const SolidArrays& a, double* vectors);
// The same for elements first .. last - 1 by the calling thread alone,
// element e0 into vectors + 3 N (e0 - first).
void element_force_vectors_of_range(const SolidArrays& a, int first, int last, double* vectors);

// The internal force vector of one element (3 per node, node order, with
// the sign of f_a above), whatever its fail flag or material; what the
// kernel of its type would subtract. For tests and per-element output.
void element_internal_force_vector(const SolidArrays& a, int e, double* f);
