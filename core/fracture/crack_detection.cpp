// Crack detection in elements of a crack-capable material (*MAT_MMC): the
// node-to-point lists built at set-up, and the per-step cut of an element
// whose point reaches damage 1 by the plane through the point normal to the
// largest principal stress.
#include "core/fracture/crack_detection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/model_scans.h"

namespace {

// Crack-capable stored material types.
constexpr int kCrackMaterials[] = {MAT_MMC};
// Further points flagged on the crack plane, by element type.
constexpr int kPlanePoints[kSolidTypeCount] = {0, 3, 2, 8, 5, 15, 2, 2, 6};

bool crack_capable(int e, int type) {
  const int m = element_mat_type(e, type);
  return std::find(std::begin(kCrackMaterials), std::end(kCrackMaterials), m) != std::end(kCrackMaterials);
}

inline std::int32_t* crack_record(int r) { return pool_i + ip_crack_list + 4 * std::int64_t{r - 1}; }
inline std::int32_t& set_state(int s) { return pool_i[ip_crack_flag + 2 * std::int64_t{s - 1}]; }
inline std::int32_t& element_cracked(int id) { return pool_i[ip_crack_flag + 2 * std::int64_t{id - 1} + 1]; }

// Cuts the element by the plane through point p normal to the largest
// principal stress: the points nearest the plane get their crack state.
void cut_element(int e, int type, int p) {
  double s[6] = {0, 0, 0, 0, 0, 0}, n[3] = {0, 0, 0}, xp[3];
  get_ip_stress(e, type, p, s);
  max_principal_direction(s, n);
  ip_coord_(&e, &type, &p, xp);
  const int points = kTypePoints[type - 1];
  double c[kMaxElementPoints];
  bool below = false, above = false;
  for (int k = 1; k <= points; ++k) {
    if (k == p) {
      c[k - 1] = 1.0;
      continue;
    }
    double xk[3];
    ip_coord_(&e, &type, &k, xk);
    double d[3] = {xk[0] - xp[0], xk[1] - xp[1], xk[2] - xp[2]};
    const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    c[k - 1] = l > 0.0 ? (n[0] * d[0] + n[1] * d[1] + n[2] * d[2]) / l : 0.0;
    if (!std::isfinite(c[k - 1])) c[k - 1] = 0.0;
    below = below || c[k - 1] < 0.0;
    above = above || c[k - 1] > 0.0;
  }
  if (!below || !above) return;
  for (int repeat = 0; repeat < kPlanePoints[type - 1]; ++repeat) {
    int best = 0;
    for (int k = 1; k <= points; ++k)
      if (best == 0 || std::fabs(c[k - 1]) < std::fabs(c[best - 1])) best = k;
    if (best == 0 || c[best - 1] == 1.0) break;
    set_ip_crack_flag(e, type, best);
    c[best - 1] = 1.0;
  }
}

}  // namespace

void build_node_element_lists(int pass, PassCounts<2>& sizes) {
  sizes = PassCounts<2>{};
  const int nodes = model_counts.node_count;
  std::vector<int> count(nodes + 2, 0);
  int element_nodes[kMaxElementNodes];
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      if (!crack_capable(e, t)) continue;
      element_nodes_(&e, &t, element_nodes);
      for (int j = 0; j < kTypeCorners[t - 1]; ++j)
        if (element_nodes[j] >= 1 && element_nodes[j] <= nodes) ++count[element_nodes[j]];
    }
  std::int64_t groups = 0, records = 0;
  // end[n]: the last position of node n's records; filled downward.
  std::vector<std::int64_t> end(nodes + 1, 0);
  for (int n = 1; n <= nodes; ++n) {
    if (count[n] == 0) continue;
    ++groups;
    records += count[n];
    end[n] = records;
    if (pass == 2) {
      if (groups == 1) pool_i[ip_crack_ptr] = 1;
      pool_i[ip_crack_ptr + groups] = static_cast<std::int32_t>(records + 1);
    }
  }
  sizes[0] = groups;
  sizes[1] = records;
  if (pass != 2) return;
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      if (!crack_capable(e, t)) continue;
      element_nodes_(&e, &t, element_nodes);
      for (int j = 0; j < kTypeCorners[t - 1]; ++j) {
        const int n = element_nodes[j];
        if (n < 1 || n > nodes) continue;
        std::int32_t* r = crack_record(static_cast<int>(end[n]--));
        r[0] = e;
        r[1] = t;
        r[2] = t == ELEMENT_TETL ? 1 : j + 1;
        r[3] = 0;
      }
    }
  pool_i[ip_crack_idata] = static_cast<std::int32_t>(groups);
}

bool element_cracks_watched() {
  return !named_array_empty(POOL_I, named_slot::ip_crack_idata) && pool_i[ip_crack_idata] > 0;
}

void detect_element_cracks() {
  if (named_array_empty(POOL_I, named_slot::ip_crack_idata)) return;
  const int sets = pool_i[ip_crack_idata];
  if (sets <= 0) return;
  const std::int64_t flags = named_array_length(POOL_I, named_slot::ip_crack_flag) / 2;
  bool any = false;
  for (int s = 1; s <= sets; ++s)
    for (int r = pool_i[ip_crack_ptr + s - 1]; r < pool_i[ip_crack_ptr + s]; ++r) {
      const std::int32_t* rec = crack_record(r);
      const int e = rec[0], type = rec[1], p = rec[2];
      const int id = solid_element_i2u(e, type);
      // A point of a flagged set whose element is cut already has nothing
      // left to do: only the points still open are read each step.
      if (set_state(s) == 1 && (id < 1 || id > flags || element_cracked(id) != 0)) continue;
      if (!(ip_damage(e, type, p) >= 1.0)) continue;
      if (id >= 1 && id <= flags && element_cracked(id) == 0) {
        element_cracked(id) = 1;
        cut_element(e, type, p);
      }
      if (set_state(s) != 1) {
        set_state(s) = 2;
        any = true;
      }
    }
  if (!any) return;
  for (int s = 1; s <= sets; ++s) {
    if (set_state(s) != 2) continue;
    set_state(s) = 1;
    for (int r = pool_i[ip_crack_ptr + s - 1]; r < pool_i[ip_crack_ptr + s]; ++r) {
      const std::int32_t* rec = crack_record(r);
      set_ip_crack_flag(rec[0], rec[1], rec[2]);
    }
  }
}
