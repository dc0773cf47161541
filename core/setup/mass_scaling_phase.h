// The selective-mass-scaling stage of set-up: the per-type scaling arrays,
// the node scale factors, the sparse mass-scaling system (mode 1), the
// clusters, the rolling terms and the step factors around tied nodes.
#pragma once

#include <cstdint>

struct MassScalingCounts {
  std::int32_t cluster_commands = 0;  // "*SMS_CLUSTER"
  std::int32_t matrix_nonzeros = 0;   // NZ of the mass-scaling matrix
  std::int32_t clusters = 0;          // NC
  std::int32_t cluster_nodes = 0;     // CN
  std::int32_t rolling_commands = 0;  // "*SMS_ROLLING"
};
extern MassScalingCounts mass_scaling_counts;
