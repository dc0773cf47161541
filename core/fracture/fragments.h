// Fragments of the solid mesh: the pieces connected through shared nodes
// and through copies of split nodes still in one sub-group. Failed elements
// and free nodes join no fragment. Each fragment lists its nodes (record
// 1053 of the result database) with its mass, centre of mass, velocity,
// spin and equivalent box (the principal axes of its inertia scaled to its
// volume).
#pragma once

#include <cstdint>

struct FragmentState {
  std::int32_t count = 0;  // fragments of the last analysis
};
extern FragmentState fragment_state;

// Finds the fragments into ip_frag_num, ip_frag_list (node indices, fragment
// after fragment), ip_frag_mass, ip_frag_cog, ip_frag_velo, ip_frag_spin and
// ip_frag_shape, sizing them on first use.
void analyse_fragments();
