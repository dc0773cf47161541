// The merge and tied-node phase of set-up (element-properties stage), in
// the two halves around 45 %, and the node-constraint tables that the
// initial-state phase fills.
#pragma once

#include <cstdint>

struct MergePhaseState {
  std::int32_t spring_count = 0;             // connector and merge springs
  std::int32_t constraint_tables_sized = 0;  // the tied-node tables exist
};
extern MergePhaseState merge_phase_state;

// Grows the nine spring arrays by n springs (creating them on first use).
void grow_spring_arrays(std::int64_t n);

// ip_merge_type, the node-coupling tables (setup_node_constraints) with the
// merge springs of the nodes they release to penalty coupling, and
// ip_merge_n2f, in the initial-state phase after the material states.
void setup_node_constraint_tables();
