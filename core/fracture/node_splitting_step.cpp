// Per-step node splitting: the tying of the copies of each sub-group into one
// node, the shared normals and representative nodes of sub-groups, and the
// look-ups through which the surface, contact and node-coupling code see the
// split groups.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/threads/team_threads.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/faces.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/node_constraints.h"

namespace split_detail {

namespace {
inline std::int32_t& subgroups(int g) { return group_int(g, 1); }
bool merge_links_exist() {
  return !named_array_empty(POOL_I, named_slot::ip_merge_n2f) && !named_array_empty(POOL_I, named_slot::ip_merge_type) &&
         !named_array_empty(POOL_R, named_slot::ip_merge_rfail);
}
}  // namespace

SplitActivity split_activity;

void mark_recount(int g) {
  SplitActivity& a = split_activity;
  a.normals_stale = true;
  release_joined_group(g);
  mark_restate(g);
  if (g <= 0 || a.recount_all || static_cast<std::size_t>(g) >= a.in_recount.size() || a.in_recount[g] != 0) return;
  a.in_recount[g] = 1;
  a.recount.push_back(g);
}

void mark_restate(int g) {
  SplitActivity& a = split_activity;
  if (g <= 0 || a.restate_all || static_cast<std::size_t>(g) >= a.in_restate.size() || a.in_restate[g] != 0) return;
  a.in_restate[g] = 1;
  a.restate.push_back(g);
}

void mark_external(int node) {
  release_joined_node(node);
  std::int32_t& ext = pool_i[ip_node_ext + node - 1];
  if (ext == 1) return;
  ext = 1;
  split_activity.surface_stale = true;
  split_activity.normals_stale = true;
}

void build_split_activity() {
  SplitActivity& a = split_activity;
  const int groups = model_counts.split_group_count;
  const int entries = group_end(groups) - 1;
  a.entry_group.assign(static_cast<std::size_t>(entries) + 1, 0);
  a.damage_at.assign(static_cast<std::size_t>(entries) + 1, 0);
  a.damage_at_2.assign(static_cast<std::size_t>(entries) + 1, 0);
  a.is_front_law.assign(static_cast<std::size_t>(entries) + 1, 0);
  a.front_law.clear();
  a.flagged.clear();
  a.mixed = false;
  for (int g = 1; g <= groups; ++g) {
    if (group_int(g, 8) != 0) a.flagged.push_back(g);
    if (std::abs(group_int(g, 2)) == 4) a.mixed = true;
    for (int r = group_first(g); r < group_end(g); ++r) {
      const std::int32_t* e = entry(r);
      a.entry_group[r] = g;
      if (e[4] == 0 || e[5] == 0) continue;
      a.damage_at[r] = ip_history_var_b_position(e[3], e[4], e[5]);
      if (e[4] == ELEMENT_HEXC && e[10] > 56) a.damage_at_2[r] = ip_history_var_b_position(e[3], e[4], e[10]);
    }
  }
  a.in_recount.assign(static_cast<std::size_t>(groups) + 1, 0);
  a.in_restate.assign(static_cast<std::size_t>(groups) + 1, 0);
  a.recount.clear();
  a.restate.clear();
  a.recount_all = a.restate_all = true;
  a.surface_stale = a.fronts_stale = true;
  // Every group not held as one node is tied each step.
  a.tied.clear();
  for (int g = 1; g <= groups; ++g)
    if (!group_joined(g) && group_end(g) - group_first(g) > 1) a.tied.push_back(g);
  a.built = true;
  split_damage_watch.built = false;  // its slots follow the measure positions
}

namespace {
void recount_group(int g) {
  int largest = 1;
  for (int r = group_first(g); r < group_end(g); ++r) largest = std::max(largest, entry(r)[1]);
  subgroups(g) = largest;
}
}  // namespace

void recount_subgroups() {
  SplitActivity& a = split_activity;
  if (a.recount_all) {
    for (int g = 1; g <= model_counts.split_group_count; ++g) recount_group(g);
    a.recount_all = false;
  }
  for (const int g : a.recount) {
    recount_group(g);
    a.in_recount[g] = 0;
  }
  a.recount.clear();
}

// The copies of each sub-group move as one node: common acceleration from
// the summed force over the summed mass, common velocity from the momentum.
// A sub-group holding a merged copy follows that copy, whose merge record
// then carries the force of the whole sub-group.
namespace {
void tie_group(int g, const double* mass, bool merges) {
  const std::int32_t* free_flag = pool_i + ip_node_free;
  double* force = pool_r + ip_node_force;
  double* acc = pool_r + ip_node_acc;
  double* velo = pool_r + ip_node_velo;
  double* coord = pool_r + ip_node_coord;
  {
    const int first = group_first(g), end = group_end(g);
    const int count = subgroups(g);
    if (count < 1 || end - first == count || group_joined(g)) return;
    for (int j = 1; j <= count; ++j) {
      double m = 0.0, p[3] = {0.0, 0.0, 0.0}, f[3] = {0.0, 0.0, 0.0}, gf[3] = {0.0, 0.0, 0.0}, merged_mass = 0.0;
      int merged = 0;
      // Copies that already share one velocity keep it as it is (the
      // momentum over the mass would change its last bits).
      const double* same = nullptr;
      bool shared = true;
      for (int r = first; r < end; ++r) {
        const std::int32_t* e = entry(r);
        if (e[1] != j || e[0] <= 0) continue;
        const std::int64_t n = e[0] - 1;
        const bool is_merged = merges && pool_i[ip_merge_n2f + n] >= 1 && pool_i[ip_merge_type + n] == 1;
        if (is_merged) {
          const double* rf = pool_r + ip_merge_rfail + 20 * std::int64_t{pool_i[ip_merge_n2f + n] - 1} + 9;
          for (int d = 0; d < 3; ++d) gf[d] += rf[d];
          merged_mass += mass[n];
          merged = e[0];
        } else {
          for (int d = 0; d < 3; ++d) gf[d] += force[3 * n + d];
        }
        if (free_flag[n] == 1) continue;
        m += mass[n];
        const double* vn = velo + 3 * n;
        if (same == nullptr) {
          same = vn;
        } else if (vn[0] != same[0] || vn[1] != same[1] || vn[2] != same[2]) {
          shared = false;
        }
        for (int d = 0; d < 3; ++d) {
          p[d] += mass[n] * vn[d];
          f[d] += force[3 * n + d];
        }
      }
      if (merged != 0) {
        const std::int64_t rn = merged - 1;
        for (int r = first; r < end; ++r) {
          const std::int32_t* e = entry(r);
          if (e[1] != j || e[0] <= 0) continue;
          const std::int64_t n = e[0] - 1;
          for (int d = 0; d < 3; ++d) {
            coord[3 * n + d] = coord[3 * rn + d];
            velo[3 * n + d] = velo[3 * rn + d];
          }
          if (pool_i[ip_merge_n2f + n] >= 1 && pool_i[ip_merge_type + n] == 1) {
            double* rf = pool_r + ip_merge_rfail + 20 * std::int64_t{pool_i[ip_merge_n2f + n] - 1} + 9;
            const double share = merged_mass > 0.0 ? mass[n] / merged_mass : 0.0;
            for (int d = 0; d < 3; ++d) rf[d] = share * gf[d];
          } else {
            for (int d = 0; d < 3; ++d) acc[3 * n + d] = force[3 * n + d] = 0.0;
          }
        }
        continue;
      }
      if (!(m > 0.0)) continue;
      double a[3], v[3];
      for (int d = 0; d < 3; ++d) {
        a[d] = f[d] / m;
        v[d] = p[d] / m;
      }
      if (shared && same != nullptr)
        for (int d = 0; d < 3; ++d) v[d] = same[d];
      for (int r = first; r < end; ++r) {
        const std::int32_t* e = entry(r);
        if (e[1] != j || e[0] <= 0) continue;
        const std::int64_t n = e[0] - 1;
        if (free_flag[n] == 1) continue;
        for (int d = 0; d < 3; ++d) {
          acc[3 * n + d] = a[d];
          velo[3 * n + d] = v[d];
          force[3 * n + d] = a[d] * mass[n];
        }
      }
    }
  }
}

}  // namespace

// Only the groups not held as one node are tied (the groups on the surface
// and those that split, eroded or were examined for a split).
void tie_split_subgroups(const double* mass) {
  SplitActivity& a = split_activity;
  const bool merges = merge_links_exist();
  if (merges || !a.built) {
    for (int g = 1; g <= model_counts.split_group_count; ++g) tie_group(g, mass, merges);
    return;
  }
  for (const int g : a.tied) tie_group(g, mass, false);
}

// Copies of eroded elements leave their sub-groups.
void drop_eroded_copies() {
  const int groups = model_counts.split_group_count;
  for (int g = 1; g <= groups; ++g)
    for (int r = group_first(g); r < group_end(g); ++r) {
      std::int32_t* e = entry(r);
      if (e[4] != 0 && e[1] != 0 && element_fail_flag(e[3], e[4]) == 1) {
        e[1] = 0;
        mark_recount(g);
      }
    }
}

}  // namespace split_detail

namespace {

using namespace split_detail;
// Timer slots of the corner damage, the split decision with the tying, and
// the sub-group normals.
// Set-up calls the normals before the timer slots exist.
void start(int id) {
  if (timer_slot(id) != nullptr) timer_start(id);
}
void stop(int id) {
  if (timer_slot(id) != nullptr) timer_stop(id);
}
inline int group_of(int node) { return pool_i[ip_split_n2g + 2 * std::int64_t{node - 1} + 1]; }
bool splitting_on() { return model_counts.split_group_count > 0; }

// Every copy of an interior group is represented by the group's first; the
// groups on the surface are listed for the shared normals. Runs again only
// when the external or free flags of nodes may have changed.
void list_surface_groups() {
  SplitActivity& a = split_activity;
  const int groups = model_counts.split_group_count;
  const std::int32_t* ext = pool_i + ip_node_ext;
  const std::int32_t* free_flag = pool_i + ip_node_free;
  a.surface_groups.clear();
  for (int g = 1; g <= groups; ++g) {
    const int first = group_first(g), end = group_end(g);
    const int b = entry(first)[0];
    if (b <= 0) continue;
    if (ext[b - 1] != 0 || free_flag[b - 1] != 0) {
      a.surface_groups.push_back(g);
      continue;
    }
    for (int r = first; r < end; ++r)
      if (entry(r)[0] > 0) pool_i[ip_split_n2m + entry(r)[0] - 1] = b;
  }
  a.surface_stale = false;
}

// Shared unit normal and representative node of each sub-group of a surface
// group. Between two recomputations of the nodal normals the shared normals
// stay as they were made (`recomputed` false): they are renewed only when
// groups split, were released or reached the surface since, so the pass
// costs nothing on most steps.
void split_node_group_normals(bool recomputed) {
  SplitActivity& a = split_activity;
  const bool relist =
      !a.built || a.surface_stale || run_flags.surface_rebuild_state != 0 || run_flags.eroded_this_step != 0;
  if (!recomputed && !relist && !a.normals_stale) return;
  a.normals_stale = false;
  if (relist) list_surface_groups();
  const std::int32_t* free_flag = pool_i + ip_node_free;
  double* normal = pool_r + ip_node_norm;
  for (const int g : a.surface_groups) {
    const int first = group_first(g), end = group_end(g);
    const int count = std::max(1, subgroups(g));
    for (int k = 1; k <= count; ++k) {
      double sum[3] = {0.0, 0.0, 0.0};
      int representative = 0;
      for (int r = first; r < end; ++r) {
        const std::int32_t* e = entry(r);
        if (e[0] <= 0 || e[1] != k || free_flag[e[0] - 1] == 1) continue;
        for (int d = 0; d < 3; ++d) sum[d] += normal[3 * std::int64_t{e[0] - 1} + d];
        if (representative == 0) representative = e[0];
      }
      if (representative == 0) continue;
      const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
      if (length > 0.0)
        for (double& c : sum) c /= length;
      for (int r = first; r < end; ++r) {
        const std::int32_t* e = entry(r);
        if (e[0] <= 0 || e[1] != k || free_flag[e[0] - 1] == 1) continue;
        for (int d = 0; d < 3; ++d) normal[3 * std::int64_t{e[0] - 1} + d] = sum[d];
        pool_i[ip_split_n2m + e[0] - 1] = representative;
      }
    }
  }
}

// A sub-group holding a merged copy gathers the forces of its other copies
// onto the last merged one.
void split_node_gather_forces() {
  if (!splitting_on() || !merge_links_exist()) return;
  const int groups = model_counts.split_group_count;
  double* force = pool_r + ip_node_force;
  for (int g = 1; g <= groups; ++g) {
    const int count = std::max(1, subgroups(g));
    for (int k = 1; k <= count; ++k) {
      int target = 0, others = 0;
      for (int r = group_first(g); r < group_end(g); ++r) {
        const std::int32_t* e = entry(r);
        if (e[1] != k || e[0] <= 0) continue;
        if (pool_i[ip_merge_n2f + e[0] - 1] >= 1)
          target = e[0];
        else
          ++others;
      }
      if (target == 0 || others == 0) continue;
      for (int r = group_first(g); r < group_end(g); ++r) {
        const std::int32_t* e = entry(r);
        if (e[1] != k || e[0] <= 0 || pool_i[ip_merge_n2f + e[0] - 1] >= 1) continue;
        for (int d = 0; d < 3; ++d) {
          force[3 * std::int64_t{target - 1} + d] += force[3 * std::int64_t{e[0] - 1} + d];
          force[3 * std::int64_t{e[0] - 1} + d] = 0.0;
        }
      }
    }
  }
}

// Range of face orders of the faces that copies of the two nodes share.
void split_edge_face_range(int node_a, int node_b, int& lo, int& hi) {
  if (!splitting_on() || node_a <= 0 || node_b <= 0) return;
  const int ga = group_of(node_a), gb = group_of(node_b);
  if (ga == 0 || gb == 0) return;
  for (int i = group_first(ga); i < group_end(ga); ++i) {
    const std::int32_t* ei = entry(i);
    if (ei[0] == node_a) continue;
    for (int w = 6; w < 9; ++w) {
      const int v = ei[w];
      if (v == 0) continue;
      for (int j = group_first(gb); j < group_end(gb); ++j) {
        const std::int32_t* ej = entry(j);
        if (ej[0] == node_b) continue;
        for (int u = 6; u < 9; ++u) {
          if (ej[u] != v) continue;
          const int c = (face_type(v) + 1) / 2;
          lo = std::min(lo, c);
          hi = std::max(hi, c);
        }
      }
    }
  }
}

}  // namespace

SplitRunState split_run_state;

int split_group_base_node(int node) {
  if (!splitting_on() || node <= 0 || named_array_empty(POOL_I, named_slot::ip_split_n2g)) return node;
  const int g = group_of(node);
  if (g == 0 || subgroups(g) > 1) return node;
  return entry(group_first(g))[0];
}

// Summed over the copies of the node's sub-group as tie_group sums them
// (free copies apart); a copy outside every sub-group (of an eroded
// element) or a free copy moves on its own.
namespace {
double subgroup_mass(int node, const double* mass, const double* added) {
  const auto own = [&](int n) { return mass[n - 1] + (added != nullptr ? added[n - 1] : 0.0); };
  if (!splitting_on() || node <= 0 || named_array_empty(POOL_I, named_slot::ip_split_n2g)) return own(node);
  const int g = group_of(node);
  const std::int32_t* free_flag = pool_i + ip_node_free;
  if (g == 0 || free_flag[node - 1] == 1) return own(node);
  int sub = 0;
  for (int r = group_first(g); r < group_end(g) && sub == 0; ++r)
    if (entry(r)[0] == node) sub = entry(r)[1];
  if (sub == 0) return own(node);
  double m = 0.0;
  for (int r = group_first(g); r < group_end(g); ++r) {
    const std::int32_t* e = entry(r);
    if (e[1] == sub && e[0] > 0 && free_flag[e[0] - 1] != 1) m += own(e[0]);
  }
  return m;
}
}  // namespace

void split_normals_after_geometry(bool recomputed) { node_split_step(nullptr, recomputed ? 2 : 3); }

void node_split_step(double* mass, int phase) {
  if (!splitting_on() || named_array_empty(POOL_I, named_slot::ip_split_n2g)) return;
  if (phase == 2 || phase == 3) {
    start(kSplitNormalsTimer);
    split_node_group_normals(phase == 2);
    stop(kSplitNormalsTimer);
    return;
  }
  if (phase != 1 || mass == nullptr) return;
  // Groups released in this pass move their mass shares in the step's
  // masses too, which the tying then reads.
  joined_copies.step_mass = mass;
  start(kSplitDamageTimer);
  update_split_corner_damage();
  stop(kSplitDamageTimer);
  start(kSplitDecisionTimer);
  finish_node_splits(decide_node_splits(), mass);
  refresh_front_law_corners();
  stop(kSplitDecisionTimer);
  joined_copies.step_mass = nullptr;
}

void install_node_splitting_hooks() {
  integration_hooks.node_split_step = node_split_step;
  integration_hooks.split_node_gather_forces = split_node_gather_forces;
  integration_hooks.split_face_cohesion_forces = split_face_cohesion_forces;
  set_split_edge_face_range_hook(split_edge_face_range);
  SplitNodeHooks hooks;
  hooks.node_base = split_group_base_node;
  hooks.held_nodes = live_node_table;
  hooks.corner_copy = split_element_corner_copy;
  hooks.sync_copies = sync_joined_split_copies;
  hooks.release_group = release_joined_node;
  hooks.tied_mass = subgroup_mass;
  set_split_node_hooks(hooks);
}
