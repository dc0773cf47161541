// The corner damage of node splitting: each corner's accumulated damage
// from the increase of its element's damage measure, the crack-front laws
// at crack-front corners, and the lists of corners the per-step passes
// visit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/fracture/node_splitting.h"
#include "core/fracture/node_splitting_corners.h"
#include "core/fracture/node_splitting_internal.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_record.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/model_scans.h"

namespace split_detail {

namespace {

inline double mat_param(int material, int k) { return pool_r[ip_mat_parm + 100 * std::int64_t{material - 1} + k - 1]; }
inline double& previous_damage(int r) { return pool_r[ip_split_dmg + 2 * std::int64_t{r - 1} + 1]; }

// Integration points of the octant of each corner of a cubic hexahedron.
constexpr int kCubicOctant[8][8] = {{1, 9, 16, 25, 33, 41, 49, 57},  {2, 10, 11, 27, 37, 42, 52, 58},
                                    {3, 12, 13, 29, 38, 48, 51, 59}, {4, 14, 15, 31, 36, 45, 50, 60},
                                    {5, 17, 24, 26, 34, 44, 53, 61}, {6, 18, 19, 28, 40, 43, 54, 62},
                                    {7, 20, 21, 30, 39, 47, 55, 63}, {8, 22, 23, 32, 35, 46, 56, 64}};

struct FrontEdge {
  double a = 1e20, height = 1e20;
  double normal[3] = {0.0, 0.0, 0.0}, direction[3] = {0.0, 0.0, 0.0};
  bool found = false;
};

bool on_crack_front(int node) {
  const int r = pool_i[ip_split_n2g + 2 * std::int64_t{node - 1}];
  return r != 0 && entry(r)[9] != 0;
}

// The nearest edge of an open crack face of the group to the point P.
FrontEdge nearest_crack_front_edge(const double* p, int first, int end) {
  FrontEdge out;
  for (int r = first; r < end; ++r)
    for (int w = 6; w < 9; ++w) {
      const int f = entry(r)[w];
      if (f <= 0 || pool_i[ip_face_ext + f - 1] != 1) continue;
      int c[4];
      const int n = face_corners(f, c);
      for (int i = 0; i < n; ++i) {
        const int u = c[i], v = c[(i + 1) % n];
        if (u <= 0 || v <= 0 || !on_crack_front(u) || !on_crack_front(v)) continue;
        const double* xu = node_xyz(u);
        const double* xv = node_xyz(v);
        double e[3] = {xv[0] - xu[0], xv[1] - xu[1], xv[2] - xu[2]};
        const double length = normalize(e);
        if (!(length > 0.0)) continue;
        const double q[3] = {p[0] - xu[0], p[1] - xu[1], p[2] - xu[2]};
        double t[3];
        cross(e, q, t);
        const double delta = std::sqrt(dot(t, t));
        if (!(delta < out.a)) continue;
        out.found = true;
        out.a = delta;
        const double* nf = pool_r + ip_face_norm + 3 * std::int64_t{f - 1};
        std::copy_n(nf, 3, out.normal);
        out.height = pool_r[ip_face_area + f - 1] / length;
        cross(out.normal, e, out.direction);
        const double* centre = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
        const double off[3] = {xu[0] - centre[0], xu[1] - centre[1], xu[2] - centre[2]};
        if (dot(out.direction, off) < 0.0)
          for (double& d : out.direction) d = -d;
        normalize(out.direction);
      }
    }
  return out;
}
// Toughness law of a crack-front corner (damage type 8): the corner's dmgb
// value grows while the stress intensity exceeds the toughness.
void toughness_law(const std::int32_t* e, int material, double delta, double& d) {
  const int k = e[5];
  double p[3];
  ip_coord_(&e[3], &e[4], &k, p);
  double s[6] = {0, 0, 0, 0, 0, 0}, lam[3];
  global_ip_stress(e[3], e[4], k, s);
  eigval_3x3_symm_(s, lam);
  const double sigma = std::max(lam[0], std::max(lam[1], lam[2]));
  const int node_first = group_first(pool_i[ip_split_n2g + 2 * std::int64_t{e[0] - 1} + 1]);
  const int node_end = group_end(pool_i[ip_split_n2g + 2 * std::int64_t{e[0] - 1} + 1]);
  const FrontEdge front = nearest_crack_front_edge(p, node_first, node_end);
  const double yt = e[4] == ELEMENT_HEXL ? 1.37 : e[4] == ELEMENT_HEXQ ? 1.12 : e[4] == ELEMENT_HEXC ? 1.1 : 1.0;
  const double kc = mat_param(material, 83), as = mat_param(material, 85);
  // Stress intensity per unit stress of the front edge's crack length.
  const double geometry = yt * 1.1716 * std::sqrt(M_PI * front.a);
  const double limit = kc / geometry;
  const double ratio = limit > 0.0 ? sigma / limit : 0.0;
  // Glass keeps the stress intensity of the front at its points (history
  // variable 13), when a front edge was found.
  if (front.found && material > 0 && pool_i[ip_mat_type + material - 1] == MAT_GLASS)
    set_ip_history(e[3], e[4], k, 13, std::max(0.0, sigma * geometry));
  const double rho = mat_param(material, 1), young = mat_param(material, 2);
  const double c = rho > 0.0 && young > 0.0 ? std::sqrt(young / rho) : 0.0;
  const double tau = c > 0.0 ? 3.0 * front.height / c : 0.0;
  const double dt = integration_state.dt;
  double b = get_element_dmgb(e[3], e[4], k);
  if (sigma > limit) {
    if (tau > 0.0)
      b = std::min(3.0, b + (dt / tau) * (as != 0.0 ? std::pow(ratio, as) : 1.0));
    else
      b = 1.0;
  } else if (tau > 0.0) {
    b = std::max(0.0, b - dt / tau);
  }
  if (!std::isfinite(b)) b = 0.0;
  if (b >= 1.0) {
    float* cd = crack_direction(representative(e[0]));
    for (int i = 0; i < 3; ++i) cd[i] += static_cast<float>(front.direction[i]);
    cd[3] += 1.0f;
  }
  set_element_dmgb(e[3], e[4], k, b);
  d = std::max(d + delta, b);
}

}  // namespace

namespace {

// One corner's accumulated damage from the increase of its element's damage
// measure, with the crack-front laws at a crack-front corner.
void update_corner(int g, int r, bool at_start) {
  const std::int32_t* e = entry(r);
  if (failed(e) || e[5] == 0) return;
  double y = ip_history_var_b(e[3], e[4], e[5]);
  if (e[4] == ELEMENT_HEXC && e[10] > 56) y = std::max(y, ip_history_var_b(e[3], e[4], e[10]));
  if (!std::isfinite(y)) return;
  double increment_from = y;
  if (at_start && e[4] == ELEMENT_HEXC && e[5] <= 8) {
    increment_from = 0.0;
    for (const int k : kCubicOctant[e[5] - 1]) increment_from = std::max(increment_from, ip_history_var_b(e[3], e[4], k));
  }
  const double delta = increment_from - previous_damage(r);
  const double before = corner_damage(r);
  double d = before;
  double w = 1.0;
  if (e[9] == 1) {
    const int material = element_mat(e[3], e[4]);
    const int damage_type = material > 0 ? static_cast<int>(std::lround(mat_param(material, 80))) : 0;
    if (damage_type == 2) {
      const double wc = mat_param(material, 82), gi = mat_param(material, 83);
      if (gi != 0.0 && wc != 0.0) {
        double p[3];
        const int k = e[5];
        ip_coord_(&e[3], &e[4], &k, p);
        const FrontEdge front = nearest_crack_front_edge(p, group_first(g), group_end(g));
        // Without an open crack edge next to the corner there is no
        // crack length: the corner accumulates plainly, so a crack
        // never runs ahead of its front.
        if (gi < 0.0) {
          d = 1.0;
          w = 0.0;
        } else if (front.found) {
          const double factor = e[4] == ELEMENT_HEXL ? 22.0 : e[4] == ELEMENT_HEXC ? 8.0 : 25.0;
          const double scale = factor * std::sqrt(wc * front.a / gi);
          d = std::min(1.0, d + std::max(1.0, std::isfinite(scale) ? scale : 1.0) * delta);
          w = 0.0;
        }
      }
    } else if (damage_type == 8) {
      toughness_law(e, material, delta, d);
      w = 0.0;
    }
  }
  previous_damage(r) = y;
  d += w * delta;
  corner_damage(r) = d;
  if (!(d == before)) mark_restate(g);
  // A group held as one node gets its copies back once a corner is half way
  // to splitting, so that each copy carries its own element's forces by the
  // step its group splits.
  if (d >= 0.5) release_joined_group(g);
  if (d >= 1.0 && group_int(g, 8) == 0) {
    group_int(g, 8) = 1;
    split_activity.newly_flagged.push_back(g);
  }
}

// Damage type of the material of a corner's element (0 without one).
int corner_damage_type(const std::int32_t* e) {
  if (e[4] == 0) return 0;
  const int material = element_mat(e[3], e[4]);
  return material > 0 ? static_cast<int>(std::lround(mat_param(material, 80))) : 0;
}

// The corners whose crack-front law changes their damage without a change
// of the element's damage measure: crack-front corners of damage types 2
// and 8. Every other corner with one measure is updated inline.
void list_front_law_corners() {
  SplitActivity& a = split_activity;
  for (const int r : a.front_law) a.is_front_law[r] = 0;
  a.front_law.clear();
  const int entries = group_end(model_counts.split_group_count) - 1;
  a.corner_kind.assign(static_cast<std::size_t>(entries) + 1, 0);
  for (int r = 1; r <= entries; ++r) {
    const std::int32_t* e = entry(r);
    if (e[9] == 1 && e[5] != 0) {
      const int type = corner_damage_type(e);
      if (type == 2 || type == 8) {
        a.front_law.push_back(r);
        a.is_front_law[r] = 1;
        a.corner_kind[r] = 2;
        continue;
      }
    }
    if (a.damage_at_2[r] != 0)
      a.corner_kind[r] = 2;
    else if (a.damage_at[r] != 0)
      a.corner_kind[r] = 1;
  }
  a.fronts_stale = false;
}
// Updates the corner of entry r when its damage measure differs from the one
// it last took (the crack-front laws run at every call).
void update_changed_corner(int r) {
  const SplitActivity& a = split_activity;
  if (a.is_front_law[r] == 0) {
    double y = a.damage_at[r] != 0 ? pool_r[a.damage_at[r]] : 0.0;
    if (a.damage_at_2[r] != 0) y = std::max(y, pool_r[a.damage_at_2[r]]);
    if (y == previous_damage(r)) return;
  }
  update_corner(a.entry_group[r], r, false);
}

}  // namespace

// Groups flagged in this pass join the list of flagged groups, in order.
void merge_flagged() {
  SplitActivity& a = split_activity;
  if (a.newly_flagged.empty()) return;
  const std::size_t old = a.flagged.size();
  a.flagged.insert(a.flagged.end(), a.newly_flagged.begin(), a.newly_flagged.end());
  std::sort(a.flagged.begin() + static_cast<std::ptrdiff_t>(old), a.flagged.end());
  std::inplace_merge(a.flagged.begin(), a.flagged.begin() + static_cast<std::ptrdiff_t>(old), a.flagged.end());
  a.newly_flagged.clear();
}

namespace {

// Updates the common corner of entry r (one measure, no crack-front law)
// when its measure moved: adds the increase in place, as the full update
// does with a weight of 1. A corner whose measure equals the one it last
// took, whose element failed or whose measure is not finite is left alone.
inline void update_common_corner(int r, const std::int64_t* fail_base) {
  SplitActivity& a = split_activity;
  const double y = pool_r[a.damage_at[r]];
  double* d = pool_r + ip_split_dmg + 2 * std::int64_t{r - 1};
  if (y == d[1]) return;
  const std::int32_t* e = entry(r);
  if (pool_i[fail_base[e[4]] + e[3]] == 1 || !std::isfinite(y)) return;
  const double before = d[0];
  const double after = before + (y - d[1]);
  d[1] = y;
  d[0] = after;
  const int g = a.entry_group[r];
  if (a.mixed && !(after == before)) mark_restate(g);  // the mean damage of sub-groups
  if (after >= 0.5) release_joined_group(g);
  if (after >= 1.0 && group_int(g, 8) == 0) {
    group_int(g, 8) = 1;
    a.newly_flagged.push_back(g);
  }
}

// What the split step does with a common corner the stage updated: the
// group's follow-ups of the update (the mean damage of sub-groups when the
// damage moved, the release half way to splitting, the flag at 1).
inline void follow_common_corner(int r, bool moved) {
  SplitActivity& a = split_activity;
  const double after = pool_r[ip_split_dmg + 2 * std::int64_t{r - 1}];
  const int g = a.entry_group[r];
  if (a.mixed && moved) mark_restate(g);
  if (after >= 0.5) release_joined_group(g);
  if (after >= 1.0 && group_int(g, 8) == 0) {
    group_int(g, 8) = 1;
    a.newly_flagged.push_back(g);
  }
}

std::vector<int> listed_corners, redo_corners;

}  // namespace

void refresh_front_law_corners() {
  if (split_activity.built && split_activity.fronts_stale) list_front_law_corners();
}

// Only the corners whose element's damage measure moved since they last
// took it, and the crack-front corners whose laws run without such a move,
// are updated: the others would add nothing. At time 0 every corner is.
// The element stage updates the common corners (see split_damage_watch.cpp)
// and lists those whose update calls for more, and the corners of other
// kinds whose measure moved; these, the crack-front corners and the corners
// of elements whose fail flag moved after the stage are visited in entry
// order, as the crack-front laws add into shared crack directions. When the
// stage did not watch every type (the first step of a run or of a continued
// run, GPU element runs) one pass in entry order reads every corner's
// measure, fetched ahead of use since they lie in element order and the
// entries in group order.
void update_split_corner_damage() {
  SplitActivity& a = split_activity;
  if (!a.built) build_split_activity();
  if (a.fronts_stale) list_front_law_corners();
  const int groups = model_counts.split_group_count;
  if (!split_damage_watch.built) build_split_damage_watch();
  const bool complete = take_split_damage_list(listed_corners, redo_corners);
  if (integration_state.time == 0.0) {
    for (int g = 1; g <= groups; ++g)
      for (int r = group_first(g); r < group_end(g); ++r) update_corner(g, r, true);
    merge_flagged();
    return;
  }
  const std::uint8_t* kind = a.corner_kind.data();
  // Fail flags by element type (the entries of the common corner name a
  // solid type, see build_split_activity).
  std::int64_t fail_base[kSolidTypeCount + 1] = {};
  for (int t = 1; t <= kSolidTypeCount; ++t) fail_base[t] = element_arrays::fail.base(t) - 1;
  const auto visit = [&](int r) {
    if (kind[r] == 1) {
      update_common_corner(r, fail_base);
    } else if (kind[r] != 0) {
      update_changed_corner(r);
    }
  };
  const std::vector<int>& listed = listed_corners;
  const std::vector<int>& redo = redo_corners;
  std::size_t i = 0, j = 0;
  // Entry r of the stage's list: its follow-ups, or the split step's update
  // when the stage left it to the split step or its element's fail flag
  // moved since.
  const auto take_listed = [&](int r) {
    bool stage = false, moved = false;
    while (i < listed.size() && listed[i] / 2 < r) ++i;
    while (i < listed.size() && listed[i] / 2 == r) {
      stage = true;
      moved = moved || (listed[i] & 1) != 0;
      ++i;
    }
    bool again = false;
    while (j < redo.size() && redo[j] < r) ++j;
    while (j < redo.size() && redo[j] == r) again = true, ++j;
    if (again || kind[r] != 1) {
      visit(r);
    } else if (stage) {
      follow_common_corner(r, moved);
    } else {
      visit(r);
    }
  };
  if (complete) {
    // The listed corners, the corners to update again and the crack-front
    // corners, each once, in entry order.
    const std::vector<int>& front = a.front_law;
    std::size_t f = 0;
    for (;;) {
      int r = std::numeric_limits<int>::max();
      if (i < listed.size()) r = std::min(r, listed[i] / 2);
      if (j < redo.size()) r = std::min(r, redo[j]);
      if (f < front.size()) r = std::min(r, front[f]);
      if (r == std::numeric_limits<int>::max()) break;
      while (f < front.size() && front[f] <= r) ++f;
      take_listed(r);
    }
    merge_flagged();
    return;
  }
  const int entries = group_end(groups) - 1;
  const std::int64_t* at = a.damage_at.data();
  constexpr int kAhead = 24;
  for (int r = 1; r <= entries; ++r) {
    if (r + kAhead <= entries && kind[r + kAhead] == 1) {
      const std::int32_t* ahead = entry(r + kAhead);
      __builtin_prefetch(pool_r + at[r + kAhead]);
      __builtin_prefetch(pool_i + fail_base[ahead[4]] + ahead[3]);
    }
    if (kind[r] == 0) continue;
    if ((i < listed.size() && listed[i] / 2 <= r) || (j < redo.size() && redo[j] <= r)) {
      take_listed(r);
      continue;
    }
    visit(r);
  }
  merge_flagged();
}

}  // namespace split_detail
