// Corners whose element's damage measure moved, found by the element stage
// right after the materials updated each run of elements: the split step
// then updates only these corners (and the crack-front corners) instead of
// reading every corner's measure.
//
// Each watched corner keeps, in element order, the pool position(s) of its
// measure and a copy of the measure it last took (its previous damage). A
// corner is listed when the measure differs from that copy, which is exactly
// the test the split step makes before it updates a corner; the fail flag is
// left to the split step, so its writers need no watching. A corner skipped
// there (failed element, measure not finite) keeps its old value and is
// listed again at the next stage. The copy is written back by the split step
// for every corner it visits. A measure written after the stage reaches the
// split step only through the full pass: the list is used only when the
// stage of this step watched every element of the watched types once.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/database/pools.h"
#include "core/elements/element_threads.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

namespace split_detail {

SplitDamageWatch split_damage_watch;

namespace {
inline double& previous_measure(int r) { return pool_r[ip_split_dmg + 2 * std::int64_t{r - 1} + 1]; }
}  // namespace

void build_split_damage_watch() {
  SplitDamageWatch& w = split_damage_watch;
  const SplitActivity& a = split_activity;
  const int groups = model_counts.split_group_count;
  const int entries = groups > 0 ? group_end(groups) - 1 : 0;
  w.slot_of.assign(static_cast<std::size_t>(entries) + 1, -1);
  w.at.clear();
  w.at_2.clear();
  w.corner.clear();
  w.expected = 0;
  // Corners per element of each type, then the slots in element order.
  for (int t = 1; t <= kSolidTypeCount; ++t) w.first[t].clear();
  for (int r = 1; r <= entries; ++r) {
    if (a.damage_at[r] == 0) continue;
    const std::int32_t* e = entry(r);
    const int t = e[4], k = e[3];
    if (t < 1 || t > kSolidTypeCount || k < 1 || k > model_counts.element_type_counts[t - 1]) continue;
    std::vector<int>& first = w.first[t];
    if (first.empty()) first.assign(static_cast<std::size_t>(model_counts.element_type_counts[t - 1]) + 2, 0);
    ++first[static_cast<std::size_t>(k) + 1];
  }
  int slots = 0;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    std::vector<int>& first = w.first[t];
    if (first.empty()) continue;
    first[0] = slots;
    for (std::size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
    // first[k] is the slot after the corners of elements before k.
    slots = first.back();
    w.expected += model_counts.element_type_counts[t - 1];
  }
  w.at.assign(static_cast<std::size_t>(slots), 0);
  w.at_2.assign(static_cast<std::size_t>(slots), 0);
  w.corner.assign(static_cast<std::size_t>(slots), 0);
  w.seen.assign(static_cast<std::size_t>(slots), 0.0);
  std::vector<int> fill[kSolidTypeCount + 1];
  for (int t = 1; t <= kSolidTypeCount; ++t) fill[t] = w.first[t];
  for (int r = 1; r <= entries; ++r) {
    if (a.damage_at[r] == 0) continue;
    const std::int32_t* e = entry(r);
    const int t = e[4], k = e[3];
    if (t < 1 || t > kSolidTypeCount || k < 1 || k > model_counts.element_type_counts[t - 1]) continue;
    const int s = fill[t][static_cast<std::size_t>(k)]++;
    w.at[s] = a.damage_at[r];
    w.at_2[s] = a.damage_at_2[r];
    w.corner[s] = r;
    w.slot_of[r] = s;
  }
  w.built = true;
  w.armed = false;
  sync_split_damage_watch();
}

void sync_split_damage_watch() {
  SplitDamageWatch& w = split_damage_watch;
  for (std::size_t s = 0; s < w.corner.size(); ++s) w.seen[s] = previous_measure(w.corner[s]);
}

void sync_split_damage_corner(int r) {
  SplitDamageWatch& w = split_damage_watch;
  const int s = w.slot_of[r];
  if (s >= 0) w.seen[s] = previous_measure(r);
}

bool take_split_damage_list(std::vector<int>& listed) {
  SplitDamageWatch& w = split_damage_watch;
  listed.clear();
  const bool armed = w.built && w.armed && !w.overflow;
  w.armed = false;
  if (!armed) return false;
  std::int64_t visited = 0;
  for (const std::int64_t v : w.visited) visited += v;
  if (visited != w.expected) return false;
  for (const std::vector<int>& found : w.found) listed.insert(listed.end(), found.begin(), found.end());
  std::sort(listed.begin(), listed.end());
  listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
  return true;
}

}  // namespace split_detail

void begin_split_damage_watch() {
  split_detail::SplitDamageWatch& w = split_detail::split_damage_watch;
  w.armed = false;
  if (!w.built || model_counts.split_group_count <= 0) return;
  const std::size_t threads = static_cast<std::size_t>(std::max(1, team_threads()));
  if (w.found.size() < threads) w.found.resize(threads);
  if (w.visited.size() < threads) w.visited.resize(threads);
  for (std::vector<int>& found : w.found) found.clear();
  std::fill(w.visited.begin(), w.visited.end(), 0);
  w.overflow = false;
  w.armed = true;
}

void watch_split_damage(int type, int first, int last) {
  split_detail::SplitDamageWatch& w = split_detail::split_damage_watch;
  if (!w.armed || type < 1 || type > kSolidTypeCount || w.first[type].empty()) return;
  const int count = model_counts.element_type_counts[type - 1];
  if (first < 1 || last > count || last < first) return;
  // The run's measures were written by the whole team.
  QUENTAR_BARRIER
  const int self = omp_get_thread_num();
  if (self < 0 || static_cast<std::size_t>(self) >= w.found.size()) {
    w.overflow = true;  // a team larger than the lists: the split step reads every corner
    return;
  }
  std::vector<int>& found = w.found[static_cast<std::size_t>(self)];
  std::int64_t visited = 0;
  const int* slot = w.first[type].data();
  const std::int64_t* at = w.at.data();
  const std::int64_t* at_2 = w.at_2.data();
  const double* seen = w.seen.data();
  QUENTAR_FOR_NOWAIT
  for (int k = first; k <= last; ++k) {
    ++visited;
    for (int s = slot[k]; s < slot[k + 1]; ++s) {
      double y = pool_r[at[s]];
      if (at_2[s] != 0) y = std::max(y, pool_r[at_2[s]]);
      if (!(y == seen[s])) found.push_back(w.corner[s]);
    }
  }
  w.visited[static_cast<std::size_t>(self)] += visited;
}
