// The common corners' damage (one measure, no crack-front law) updated by
// the element stage right after the materials updated each type: the split
// step then visits only the corners whose update calls for more (half way to
// splitting, a split, the mixed mode's sub-group means), the corners of the
// other kinds whose measure moved, the crack-front corners, and the corners
// of elements whose fail flag changed after the stage.
//
// Each corner with a measure has a slot in element order with the pool
// position(s) of its measure. The stage makes the split step's update of a
// common corner: when the measure differs from the one the corner last took,
// the element has not failed and the measure is finite, the corner adds the
// increase. Corners belong to one element each, so the team updates them
// without sharing. The element's fail flag the stage saw is kept: where the
// split step finds another one (an erosion, a cut or an activation after the
// stage) it puts the element's corners back as they were and updates them
// itself. The list of a step is used only when the stage of the step
// watched every type; else the split step reads every corner.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/threads/team_threads.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"

namespace split_detail {

SplitDamageWatch split_damage_watch;

void build_split_damage_watch() {
  SplitDamageWatch& w = split_damage_watch;
  const SplitActivity& a = split_activity;
  const int groups = model_counts.split_group_count;
  const int entries = groups > 0 ? group_end(groups) - 1 : 0;
  w.at.clear();
  w.at_2.clear();
  w.corner.clear();
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    w.first[t].clear();
    w.fail_seen[t].clear();
    w.watched[t] = 0;
  }
  const auto element_of = [&](int r, int& t, int& k) {
    const std::int32_t* e = entry(r);
    t = e[4];
    k = e[3];
    return a.damage_at[r] != 0 && t >= 1 && t <= kSolidTypeCount && k >= 1 &&
           k <= model_counts.element_type_counts[t - 1];
  };
  // Corners per element of each type, then the slots in element order:
  // the corners of element k are slots first[t][k] .. first[t][k + 1] - 1.
  for (int r = 1; r <= entries; ++r) {
    int t = 0, k = 0;
    if (!element_of(r, t, k)) continue;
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
    slots = first.back();
    w.fail_seen[t].assign(first.size(), 0);
  }
  w.at.assign(static_cast<std::size_t>(slots), 0);
  w.at_2.assign(static_cast<std::size_t>(slots), 0);
  w.corner.assign(static_cast<std::size_t>(slots), 0);
  w.taken.assign(static_cast<std::size_t>(slots), 0);
  w.before.assign(2 * static_cast<std::size_t>(slots), 0.0);
  std::vector<int> fill[kSolidTypeCount + 1];
  for (int t = 1; t <= kSolidTypeCount; ++t) fill[t] = w.first[t];
  for (int r = 1; r <= entries; ++r) {
    int t = 0, k = 0;
    if (!element_of(r, t, k)) continue;
    const int s = fill[t][static_cast<std::size_t>(k)]++;
    w.at[s] = a.damage_at[r];
    w.at_2[s] = a.damage_at_2[r];
    w.corner[s] = r;
  }
  w.built = true;
  w.armed = false;
}

namespace {

// Puts the corners of element k of type t back as they were before the
// stage updated them; they go to `redo`.
void restore_element(SplitDamageWatch& w, int t, int k, std::vector<int>& redo) {
  const std::vector<int>& first = w.first[t];
  double* dmg = pool_r + ip_split_dmg;
  for (int s = first[k]; s < first[k + 1]; ++s) {
    const int r = w.corner[s];
    if (w.taken[s] != 0) {
      dmg[2 * std::int64_t{r - 1}] = w.before[2 * static_cast<std::size_t>(s)];
      dmg[2 * std::int64_t{r - 1} + 1] = w.before[2 * static_cast<std::size_t>(s) + 1];
      w.taken[s] = 0;
    }
    redo.push_back(r);
  }
}

}  // namespace

bool take_split_damage_list(std::vector<int>& listed, std::vector<int>& redo) {
  SplitDamageWatch& w = split_damage_watch;
  listed.clear();
  redo.clear();
  if (!w.built) return false;
  bool complete = w.armed && !w.overflow;
  w.armed = false;
  for (const std::vector<int>& found : w.found) listed.insert(listed.end(), found.begin(), found.end());
  for (std::vector<int>& found : w.found) found.clear();
  // Elements whose fail flag moved after the stage: their corners are
  // updated again by the split step, from where they were.
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    if (w.first[t].empty()) continue;
    if (w.watched[t] == 0) {
      complete = false;
      continue;
    }
    w.watched[t] = 0;
    const std::int32_t* fail = pool_i + element_arrays::fail.base(t) - 1;
    const std::int32_t* seen = w.fail_seen[t].data();
    const int count = static_cast<int>(w.first[t].size()) - 2;
    for (int k = 1; k <= count; ++k)
      if (fail[k] != seen[k]) restore_element(w, t, k, redo);
  }
  std::sort(listed.begin(), listed.end());
  std::sort(redo.begin(), redo.end());
  return complete;
}

}  // namespace split_detail

void begin_split_damage_watch() {
  split_detail::SplitDamageWatch& w = split_detail::split_damage_watch;
  w.armed = false;
  // At time 0 the split step takes every corner's measure from the start.
  if (!w.built || model_counts.split_group_count <= 0 || integration_state.time == 0.0) return;
  const std::size_t threads = static_cast<std::size_t>(std::max(1, team_threads()));
  if (w.found.size() < threads) w.found.resize(threads);
  w.overflow = false;
  w.armed = true;
}

void watch_split_damage(int type, int first, int last) {
  using split_detail::split_activity;
  split_detail::SplitDamageWatch& w = split_detail::split_damage_watch;
  if (!w.armed || type < 1 || type > kSolidTypeCount || w.first[type].empty()) return;
  const int count = static_cast<int>(w.first[type].size()) - 2;
  if (first != 1 || last != count) {
    w.overflow = true;  // only whole types are watched
    return;
  }
  // The measures were written by the whole team.
  QUENTAR_BARRIER
  const int self = omp_get_thread_num();
  if (self < 0 || static_cast<std::size_t>(self) >= w.found.size()) {
    w.overflow = true;  // a team larger than the lists: the split step reads every corner
    return;
  }
  std::vector<int>& found = w.found[static_cast<std::size_t>(self)];
  const int* slot = w.first[type].data();
  const std::int64_t* at = w.at.data();
  const std::int64_t* at_2 = w.at_2.data();
  const int* corner = w.corner.data();
  const std::uint8_t* kind = split_activity.corner_kind.data();
  const bool mixed = split_activity.mixed;
  const std::int32_t* fail = pool_i + element_arrays::fail.base(type) - 1;
  std::int32_t* fail_seen = w.fail_seen[type].data();
  std::uint8_t* taken = w.taken.data();
  double* before = w.before.data();
  double* dmg = pool_r + ip_split_dmg;
  QUENTAR_FOR_NOWAIT
  for (int k = first; k <= last; ++k) {
    const std::int32_t failed = fail[k];
    fail_seen[k] = failed;
    for (int s = slot[k]; s < slot[k + 1]; ++s) {
      taken[s] = 0;
      double y = pool_r[at[s]];
      if (at_2[s] != 0) y = std::max(y, pool_r[at_2[s]]);
      const int r = corner[s];
      double* d = dmg + 2 * std::int64_t{r - 1};
      if (y == d[1]) continue;
      // Other kinds are updated by the split step.
      if (kind[r] != 1) {
        found.push_back(2 * r);
        continue;
      }
      if (failed == 1 || !std::isfinite(y)) continue;
      const double was = d[0];
      const double after = was + (y - d[1]);
      before[2 * static_cast<std::size_t>(s)] = was;
      before[2 * static_cast<std::size_t>(s) + 1] = d[1];
      taken[s] = 1;
      d[1] = y;
      d[0] = after;
      const bool moved = !(after == was);
      if ((mixed && moved) || after >= 0.5) found.push_back(2 * r + (moved ? 1 : 0));
    }
  }
  QUENTAR_SINGLE
  w.watched[type] = 1;
}
