// Arrays that more than one feature needs under one name. Each has one
// owner here, which sizes it once to the largest length any feature asks
// for, so two features never allocate two slices of the same name and a
// later request never moves or overlaps what an earlier one set up.
//
//   ip_node_cforce  contact forces per node: 3 x (contact slices L) x N for
//                   the contact handling, 3 x N for the rebar contact
//   ip_cont_wear    wear per contact slice and node (L x N)
//   ip_node_wear    wear per node (N)
#pragma once

#include <cstdint>

// Grows ip_node_cforce (doubles) to at least `entries`; never shrinks.
void reserve_node_cforce(std::int64_t entries);
// Grows ip_cont_wear and ip_node_wear (floats) to at least the given
// lengths; never shrinks.
void reserve_wear_arrays(std::int64_t contact_entries, std::int64_t node_entries);
