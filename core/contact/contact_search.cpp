#include "core/contact/contact_search.h"

#include <algorithm>
#include <cmath>

#include "core/mesh/bucket_grid.h"
#include "core/contact/contact_definitions.h"
#include "core/contact/contact_forces_internal.h"
#include "core/contact/contact_geometry.h"
#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/model_counts.h"
#include "core/records/run_settings.h"

namespace {

constexpr int kCellsPerFaceWord = 13;
constexpr int kMaxCellsPerFace = 20;
constexpr int kEntriesPerFace = 40;

bool node_is_free(const std::int32_t* free_flag, std::int32_t n) { return free_flag != nullptr && free_flag[n - 1] == 1; }

const std::int32_t* node_free_flags() {
  return named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
}

// Order of two candidate faces of a contact point: the nearer first (gap
// from the point to the face); faces equally near (within tol) by the
// distances from the point to their centres along x, then y, then z, the
// smaller first. The kernel takes the first face that accepts the point, and
// a point on a symmetry line of the mesh lies equally near to two faces that
// are mirror images of each other: taken in the order of their numbers, the
// mirror images of such a point took faces that are not mirror images, and
// a symmetric impact drifted sideways. The order by the distances along the
// axes does not change when the model is mirrored in a plane normal to an
// axis, so points of a model symmetric about such planes take faces that
// are mirror images.
struct CandidateKey {
  double gap = 0.0;
  double axis[3] = {0.0, 0.0, 0.0};
};
bool comes_before(const CandidateKey& a, const CandidateKey& b, double tol) {
  if (a.gap < b.gap - tol) return true;
  if (a.gap > b.gap + tol) return false;
  for (int d = 0; d < 3; ++d) {
    if (a.axis[d] < b.axis[d] - tol) return true;
    if (a.axis[d] > b.axis[d] + tol) return false;
  }
  return false;
}

// Nearest integer, halves away from zero, kept within [lo, hi]; a value
// that is not a number gives lo.
std::int64_t nearest_in(double v, std::int64_t lo, std::int64_t hi) {
  if (!(v >= static_cast<double>(lo))) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return std::llround(v);
}


}  // namespace

void contact_face_boxes(double margin, const double* origin, double* extents) {
  const std::int64_t nf = contact_run_state.face_count;
  const double* x = pool_r + ip_node_coord;
  float* bound = pool_s + ip_csup_bound;
  const int* held = split_held_nodes();
  extents[0] = extents[1] = extents[2] = 0.0;
  for (std::int64_t j = 0; j < nf; ++j) {
    if (pool_i[ip_face_ext + pool_i[ip_csup_face + j] - 1] == 0) continue;
    const std::int32_t* c = pool_i + ip_csup_conn + 3 * j;
    double lo[3], hi[3];
    for (int d = 0; d < 3; ++d) lo[d] = hi[d] = x[3 * (contact_node(held, c[0]) - 1) + d];
    for (int k = 1; k < 3; ++k)
      for (int d = 0; d < 3; ++d) {
        const double v = x[3 * (contact_node(held, c[k]) - 1) + d];
        lo[d] = std::min(lo[d], v);
        hi[d] = std::max(hi[d], v);
      }
    const double e = 0.15 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // Stored relative to the origin: a model far from the global origin
    // keeps boxes as fine as its faces (a single holds 7 digits).
    for (int d = 0; d < 3; ++d) {
      bound[6 * j + d] = static_cast<float>(lo[d] - margin - e - origin[d]);
      bound[6 * j + 3 + d] = static_cast<float>(hi[d] + margin + e - origin[d]);
      extents[d] = std::max(extents[d], hi[d] - lo[d]);
    }
  }
}

void contact_node_box(double* lower, double* upper) {
  const std::int32_t* free_flag = node_free_flags();
  const double* x = pool_r + ip_node_coord;
  for (int d = 0; d < 3; ++d) {
    lower[d] = 1e20;
    upper[d] = -1e20;
  }
  const int* held = split_held_nodes();
  for (std::int64_t i = 0; i < contact_run_state.node_count; ++i) {
    const std::int32_t n = pool_i[ip_csup_node + i];
    if (n < 1 || node_is_free(free_flag, n)) continue;
    const std::int64_t at = 3 * (contact_node(held, n) - 1);
    for (int d = 0; d < 3; ++d) {
      lower[d] = std::min(lower[d], x[at + d]);
      upper[d] = std::max(upper[d], x[at + d]);
    }
  }
  for (int d = 0; d < 3; ++d) {
    lower[d] -= 0.001 * (upper[d] - lower[d]);
    upper[d] += 0.001 * (upper[d] - lower[d]);
  }
}

void contact_face_grid(const double* lower, const double* upper, int* counts, double* extents) {
  const std::int64_t nf = contact_run_state.face_count;
  std::int32_t& m_word = pool_i[ip_csup_idat + kCellsPerFaceWord - 1];
  int m = std::max(1, m_word);
  const std::int64_t target = nf * m;
  const double h = 0.1 * std::max({extents[0], extents[1], extents[2]});
  double span[3], cell[3];
  for (int d = 0; d < 3; ++d) {
    extents[d] += h;
    span[d] = upper[d] - lower[d];
  }
  const double s = std::cbrt(extents[0] * extents[1] * extents[2] / (span[0] * span[1] * span[2]) *
                             static_cast<double>(target));
  std::int64_t n[3];
  for (int d = 0; d < 3; ++d) n[d] = nearest_in(span[d] / extents[d] * s, 1, std::max<std::int64_t>(target, 1));

  const std::int32_t* free_flag = node_free_flags();
  const float* bound = pool_s + ip_csup_bound;
  std::int32_t* heads = pool_i + ip_csup_ptr;  // heads(c) at heads[c - 1]
  std::int32_t* list = pool_i + ip_csup_list;
  const auto listed = [&](std::int64_t j) {
    if (pool_i[ip_face_ext + pool_i[ip_csup_face + j] - 1] == 0) return false;
    const std::int32_t* c = pool_i + ip_csup_conn + 3 * j;
    return !(node_is_free(free_flag, c[0]) || node_is_free(free_flag, c[1]) || node_is_free(free_flag, c[2]));
  };
  int range[6];
  const auto face_range = [&](std::int64_t j) {
    for (int d = 0; d < 3; ++d) {
      range[d] = bucket_cell_index(bound[6 * j + d] / cell[d], static_cast<int>(n[d]));
      range[3 + d] = bucket_cell_index(bound[6 * j + 3 + d] / cell[d], static_cast<int>(n[d]));
    }
  };
  std::int64_t fullest = 0;
  std::int64_t ncells = 1;
  // Each shrink lowers the largest count, so the loop ends once every
  // count is 1 (a grid of one cell holds each face once, at most NF entries).
  for (;;) {
    while (static_cast<double>(n[0]) * static_cast<double>(n[1]) * static_cast<double>(n[2]) >
           static_cast<double>(target)) {
      const std::int64_t largest = std::max({n[0], n[1], n[2]});
      if (largest <= 1) break;
      for (int d = 0; d < 3; ++d)
        if (n[d] == largest) --n[d];
    }
    ncells = n[0] * n[1] * n[2];
    for (int d = 0; d < 3; ++d) cell[d] = span[d] / static_cast<double>(n[d]);
    std::fill_n(heads, ncells + 1, 0);
    for (std::int64_t j = 0; j < nf; ++j) {
      if (!listed(j)) continue;
      face_range(j);
      for (int k = range[2]; k <= range[5]; ++k)
        for (int jj = range[1]; jj <= range[4]; ++jj)
          for (int i = range[0]; i <= range[3]; ++i) ++heads[i - 1 + (jj - 1) * n[0] + (k - 1) * n[0] * n[1]];
    }
    std::int64_t total = 0;
    for (std::int64_t c = 0; c <= ncells; ++c) {
      fullest = std::max<std::int64_t>(fullest, heads[c]);
      total += heads[c];
      heads[c] = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
    }
    if (total <= kEntriesPerFace * nf || (n[0] == 1 && n[1] == 1 && n[2] == 1)) break;
    for (int d = 0; d < 3; ++d) n[d] = std::max<std::int64_t>(1, nearest_in(0.8 * static_cast<double>(n[d] - 1), 0, n[d]));
  }
  for (std::int64_t j = 0; j < nf; ++j) {
    if (!listed(j)) continue;
    face_range(j);
    for (int k = range[2]; k <= range[5]; ++k)
      for (int jj = range[1]; jj <= range[4]; ++jj)
        for (int i = range[0]; i <= range[3]; ++i) {
          std::int32_t& head = heads[i - 1 + (jj - 1) * n[0] + (k - 1) * n[0] * n[1]];
          list[head - 1] = static_cast<std::int32_t>(j + 1);
          --head;
        }
  }
  for (std::int64_t c = 0; c <= ncells; ++c) ++heads[c];
  if (fullest >= 101) {
    ++m;
  } else if (fullest < 10) {
    --m;
  }
  m_word = std::min(m, kMaxCellsPerFace);
  for (int d = 0; d < 3; ++d) counts[d] = static_cast<int>(n[d]);
}

int find_contact_candidates(const double* xc, const int* counts, const double* lower, const double* upper,
                            double margin) {
  const ContactRunState& st = contact_run_state;
  const std::int64_t np = st.point_count;
  // The slots of a point are ordered in a local table of the largest slot count.
  const int ns = std::clamp(st.candidate_slots, 0, contact_force_detail::kMaxCandidateSlots);
  std::int32_t* coll = pool_i + ip_csup_gpu_coll;
  std::fill_n(coll, np * ns, 0);
  const double* x = pool_r + ip_node_coord;
  const float* norm = pool_s + ip_csup_norm;
  const float* h1 = pool_s + ip_csup_h1;
  const float* h2 = pool_s + ip_csup_h2;
  const float* h3 = pool_s + ip_csup_h3;
  const float* crv = pool_s + ip_csup_crv;
  const float* pene = pool_s + ip_csup_pene;
  const std::int32_t* heads = pool_i + ip_csup_ptr;
  const std::int32_t* list = pool_i + ip_csup_list;
  const std::int32_t* ptr = pool_i + ip_csup_ptr_pene;
  const int* held = split_held_nodes();
  const int nx = counts[0], ny = counts[1], nz = counts[2];
  double scale[3];
  for (int d = 0; d < 3; ++d) scale[d] = counts[d] / (upper[d] - lower[d]);
  int max_candidates = 0;
  for (std::int64_t i = 0; i < st.face_count; ++i) {
    if (pool_i[ip_csup_active + i] != 1 || pool_i[ip_face_ext + pool_i[ip_csup_face + i] - 1] == 0) continue;
    const float* ni = norm + 4 * i;
    for (std::int64_t m = ptr[i]; m < ptr[i + 1]; ++m) {
      const double* p = xc + 3 * (m - 1);
      const int ix = bucket_cell_index((p[0] - lower[0]) * scale[0], nx);
      const int iy = bucket_cell_index((p[1] - lower[1]) * scale[1], ny);
      const int iz = bucket_cell_index((p[2] - lower[2]) * scale[2], nz);
      const std::int64_t cell = ix - 1 + std::int64_t{iy - 1} * nx + std::int64_t{iz - 1} * nx * ny;
      int found = 0;
      CandidateKey keys[contact_force_detail::kMaxCandidateSlots];
      for (std::int32_t e = heads[cell]; e < heads[cell + 1]; ++e) {
        const std::int64_t q = list[e - 1] - 1;
        const float* nq = norm + 4 * q;
        if (!(ni[0] * nq[0] + ni[1] * nq[1] + ni[2] * nq[2] <= -0.05f)) continue;
        const double* xq = x + 3 * (contact_node(held, pool_i[ip_csup_conn + 3 * q + 2]) - 1);
        const double d[3] = {p[0] - xq[0], p[1] - xq[1], p[2] - xq[2]};
        const double z = d[0] * nq[0] + d[1] * nq[1] + d[2] * nq[2];
        const float* a = h1 + 4 * q;
        const float* b = h2 + 4 * q;
        const double s1 = (d[0] * a[0] + d[1] * a[1] + d[2] * a[2]) / a[3];
        const double s2 = (d[0] * b[0] + d[1] * b[1] + d[2] * b[2]) / b[3];
        const double s3 = 1.0 - s1 - s2;
        const double t = static_cast<double>(crv[i]) + margin + pene[m - 1] + crv[q];
        if (!(std::fabs(z) <= t)) continue;
        const auto outside = [](double s) { return std::max({s - 1.0, -s, 0.0}); };
        const double dist = std::max({outside(s1) * a[3], outside(s2) * b[3], outside(s3) * h3[4 * q + 3]});
        CandidateKey key;
        key.gap = std::sqrt(z * z + dist * dist);
        if (dist > 0.0 && key.gap > t) continue;
        for (int k = 0; k < 3; ++k) {
          const double* xk = x + 3 * (contact_node(held, pool_i[ip_csup_conn + 3 * q + k]) - 1);
          for (int dd = 0; dd < 3; ++dd) key.axis[dd] += xk[dd] / 3.0;
        }
        for (int dd = 0; dd < 3; ++dd) key.axis[dd] = std::fabs(key.axis[dd] - p[dd]);
        // Kept nearest first; when the slots are full a nearer face takes
        // the place of the farthest. Gaps within a hundredth of the reach
        // count as equal: mirror images of a point drift apart by far more
        // than rounding once the run has turned (a bound of a millionth of
        // the reach still let the finer straight impact drift by 0.45 m/s).
        const double tol = 1e-2 * t;
        int at = found;
        while (at > 0 && comes_before(key, keys[at - 1], tol)) --at;
        if (at == ns) continue;
        for (int slot = std::min(found, ns - 1); slot > at; --slot) {
          keys[slot] = keys[slot - 1];
          coll[std::int64_t{slot} * np + (m - 1)] = coll[std::int64_t{slot - 1} * np + (m - 1)];
        }
        keys[at] = key;
        coll[std::int64_t{at} * np + (m - 1)] = static_cast<std::int32_t>(q + 1);
        found = std::min(found + 1, ns);
      }
      max_candidates = std::max(max_candidates, found);
    }
  }
  return max_candidates;
}

int contact_candidate_search(double budget) {
  const double margin = 2.0 * budget;
  double extents[3], lower[3], upper[3];
  int counts[3];
  contact_node_box(lower, upper);
  contact_face_boxes(margin, lower, extents);
  contact_face_grid(lower, upper, counts, extents);
  const bool even = run_settings.step_counter % 2 == 0;
  return find_contact_candidates(pool_r + (even ? ip_csup_xc : ip_csup_xc0), counts, lower, upper, margin);
}
