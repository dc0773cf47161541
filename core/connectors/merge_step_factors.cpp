// Time-step factors of the elements around tied nodes: a tied node moves
// with its masters, so where the weighted mass of the masters falls short
// of a target set by the node type, the elements around the node get a
// smaller size scale factor (and so a smaller critical time step).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/connectors/merge_search.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/connectors/merge_step_factors.h"

namespace {

// Mass ratio a tied node of this type should reach (0: none).
double target_ratio(int node_type) {
  switch (node_type) {
    case 2: return 8.0;
    case 3: return 12.0;
    default: return 0.0;  // corner nodes and types without a target
  }
}

}  // namespace

void tied_node_step_factors() {
  const int n = model_counts.node_count;
  const int levels = model_counts.constraint_level_count;
  std::vector<double> excess(static_cast<std::size_t>(std::max(n, 0)), 0.0);
  const bool marked = merge_work.penalty_flags.size() == static_cast<std::size_t>(n);
  const bool clusters = !named_array_empty(POOL_I, named_slot::ip_sms_cluster_n2c) &&
                        !named_array_empty(POOL_R, named_slot::ip_sms_cluster_data) &&
                        !named_array_empty(POOL_R, named_slot::ip_sms_cluster_sf);
  bool any = false;
  if (levels > 0 && !named_array_empty(POOL_I, named_slot::ip_jcon_ptr_node)) {
    const std::int32_t* jcon1 = pool_i + ip_jcon1;
    const double* mass = pool_r + ip_node_mass;
    const int last = pool_i[ip_jcon_ptr_node + levels] - 1;
    for (int k = 1; k <= last; ++k) {
      const int j = pool_i[ip_jcon_node + k - 1];
      if (j <= 0 || j > n || (marked && merge_work.penalty_flags[static_cast<std::size_t>(j - 1)] == 1)) continue;
      const double u = target_ratio(pool_i[ip_node_type + j - 1]);
      if (u <= 0.0) continue;
      double w = mass[j - 1];
      if (clusters) {
        const int c = pool_i[ip_sms_cluster_n2c + j - 1];
        if (c > 0) {
          const int slot = static_cast<int>(pool_r[ip_sms_cluster_data + 20 * std::int64_t{c - 1}]);
          if (slot > 0) w *= 3.0 * (1.0 + pool_r[ip_sms_cluster_sf + slot - 1]);
        }
      }
      if (!(w > 0.0)) continue;  // a node without mass has no ratio
      double sum = 0.0;
      for (int e = jcon1[2 * (j - 1)]; e < jcon1[2 * j]; ++e) {
        const int m = pool_i[ip_jcon2 + e - 1];
        if (m > 0 && m <= n) sum += pool_r[ip_scon2 + 3 * std::int64_t{e - 1} + 2] * mass[m - 1];
      }
      const double r = sum / w;
      if (u > r) {
        excess[static_cast<std::size_t>(j - 1)] += u - r;
        any = true;
      }
    }
  }
  if (!any) return;

  std::vector<std::int32_t> ids;
  std::vector<float> percent;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
      int nodes[kMaxElementNodes + 1] = {};
      element_nodes_(&e, &type, nodes);
      double f = 1.0;
      for (int i = 0; i < kMaxElementNodes && nodes[i] != 0; ++i)
        if (nodes[i] > 0 && nodes[i] <= n) f = std::min(f, 1.0 / (1.0 + 0.3 * excess[static_cast<std::size_t>(nodes[i] - 1)]));
      lower_element_size_sf(e, type, f);
      if (f < 1.0) {
        ids.push_back(element_i2u_(&e, &type));
        percent.push_back(static_cast<float>((1.0 - std::sqrt(f)) * 100.0));
      }
    }
  }
  if (ids.empty()) return;
  bnfo_write_ints(4003, 0, ids.data(), static_cast<int>(ids.size()));
  bnfo_write_floats(4004, 0, percent.data(), static_cast<int>(percent.size()));
}
