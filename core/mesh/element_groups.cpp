/*
 * Prepares pool arrays of the solid elements and writes merge-face records. Identity tensors
 * follow a deferred path: a flag marks them pending, element ranges are filled, and only then is
 * the flag cleared. Group building runs once to size its table and again to fill it, and both
 * passes refresh solid_group_counts. Size factors all pass through one lowering function, so the
 * smallest value applied stays, whatever the order.
 */
#include "core/mesh/element_groups.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sparse_memory.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

SolidGroupCounts solid_group_counts{};

namespace {

constexpr int kGroupColumns = 10;

const PerTypeArray kSizeSf{{&ip_tetl_size_sf, &ip_hexl_size_sf, &ip_tetq_size_sf, &ip_hexq_size_sf, &ip_tetc_size_sf,
                            &ip_hexc_size_sf, &ip_pril_size_sf, &ip_priq_size_sf, &ip_pric_size_sf},
                           {named_slot::ip_tetl_size_sf, named_slot::ip_hexl_size_sf, named_slot::ip_tetq_size_sf,
                            named_slot::ip_hexq_size_sf, named_slot::ip_tetc_size_sf, named_slot::ip_hexc_size_sf,
                            named_slot::ip_pril_size_sf, named_slot::ip_priq_size_sf, named_slot::ip_pric_size_sf}};

// Values of the size-factor record per element: 2, 4, 3 by family.
inline int size_sf_length(int type) { return solid_family(type) == 1 ? 4 : (solid_family(type) == 2 ? 3 : 2); }

constexpr int kMatrixDiagonal[3] = {0, 4, 8};
constexpr int kStretchDiagonal[3] = {0, 1, 2};

// The tensors that start as the identity: values per point and the
// positions of the ones in a point's block.
struct IdentityTensor {
  const PerTypeArray* arrays;
  int block;
  const int* diagonal;
};
const IdentityTensor kIdentityTensors[] = {{&element_arrays::umat, 6, kStretchDiagonal},
                                           {&element_arrays::ini_fmat, 9, kMatrixDiagonal},
                                           {&element_arrays::rmat, 9, kMatrixDiagonal}};

// The release stores pair with the acquire load in identity_tensors_pending: a thread that sees
// the flag cleared also sees the values written before the clearing. The mutex guards only
// complete_identity_tensors, not the writers of ranges.
std::atomic<bool> identity_pending{false};
std::mutex identity_mutex;

// A NaN differs from 0.0, so a block that holds one counts as written and is kept; -0.0 counts as
// zero.
bool all_zero(const double* values, int n) {
  for (int i = 0; i < n; ++i)
    if (values[i] != 0.0) return false;
  return true;
}

}  // namespace

void defer_identity_tensors() { identity_pending.store(true, std::memory_order_release); }

bool identity_tensors_pending() { return identity_pending.load(std::memory_order_acquire); }

void write_identity_tensors(int type, std::int64_t first, std::int64_t end) {
  if (!is_solid_type(type)) return;
  end = std::min<std::int64_t>(end, model_counts.element_type_counts[type - 1]);
  if (first < 0 || first >= end) return;
  const int points = kTypePoints[type - 1];
  for (const IdentityTensor& tensor : kIdentityTensors) {
    const int block = tensor.block;
    // Never past the end of the array, whatever the counts say.
    const std::int64_t length = named_array_length(POOL_R, tensor.arrays->slot[type - 1]);
    // Rounding length down to whole blocks keeps a partial block from being started: 100 entries
    // with a block of 9 give 99. An array of length 0 gives 0, and the tensor is skipped.
    const std::int64_t last = std::min(end * points * block, length / block * block);
    if (first * points * block >= last) continue;
    double* begin = pool_r + tensor.arrays->base(type) + first * points * block;
    double* stop = pool_r + tensor.arrays->base(type) + last;
    UntouchedPages untouched(begin, stop);
    for (double* value = begin; value < stop; value += block) {
      // The page test runs first, so all_zero reads only memory that was already touched. A block
      // that holds an identity fails both tests, so a second run over the range changes nothing.
      if (!untouched.all(value, value + block) && !all_zero(value, block)) continue;
      for (int i = 0; i < 3; ++i) value[tensor.diagonal[i]] = 1.0;
    }
  }
}

void identity_tensors_written() { identity_pending.store(false, std::memory_order_release); }

void complete_identity_tensors() {
  const std::lock_guard<std::mutex> lock(identity_mutex);
  // Tested again under the lock: a thread that waited while another filled the tensors finds the
  // flag cleared and leaves. The flag falls last, so no reader goes ahead while values are still
  // missing.
  if (!identity_tensors_pending()) return;
  for (int t = 1; t <= kSolidTypeCount; ++t) write_identity_tensors(t, 0, model_counts.element_type_counts[t - 1]);
  identity_tensors_written();
}

namespace {

// Runs of equal part index within one type: the run lengths in order.
void part_runs(int type, std::vector<std::int32_t>& runs) {
  runs.clear();
  int current = -1;
  for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e) {
    const int p = element_part(e, type);
    // The empty test opens the first run whatever its part index is. Only neighbours are compared,
    // so parts 3, 3, 5, 3 give runs 2, 1, 1 and part 3 has two groups.
    if (runs.empty() || p != current) {
      runs.push_back(1);
      current = p;
    } else {
      ++runs.back();
    }
  }
}

}  // namespace

void reset_solid_group_counts() { solid_group_counts = SolidGroupCounts{}; }

std::int64_t build_solid_groups(int mode) {
  std::vector<std::int32_t> runs;
  std::int32_t largest = 0;
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    part_runs(t, runs);
    solid_group_counts.groups[t - 1] = static_cast<std::int32_t>(runs.size());
    largest = std::max(largest, solid_group_counts.groups[t - 1]);
    if (mode != 2) continue;
    // Entry (t, g + 1) = 1 + elements in groups 1..g; row 1 is all ones.
    std::int32_t sum = 0;
    for (std::size_t g = 0; g < runs.size(); ++g) {
      sum += runs[g];
      // For type 2 with runs 2, 1, 1 this writes 3, 4, 5 at offsets 11, 21, 31. Rows beyond a
      // type's own groups are not written, so a reader has to stop at solid_group_counts.
      pool_i[ip_solid_group + static_cast<std::int64_t>(g + 1) * kGroupColumns + (t - 1)] = sum + 1;
    }
  }
  if (mode == 2)
    for (int c = 0; c < kGroupColumns; ++c) pool_i[ip_solid_group + c] = 1;
  return (std::int64_t{largest} + 1) * kGroupColumns;
}

double element_size_sf(int e, int type) {
  if (!is_solid_type(type) || kSizeSf.empty(POOL_R, type)) return 0.0;
  const int n = size_sf_length(type);
  // The factor is the last value of the record: element 3 of a hexahedron type, with 4 values
  // each, has it at offset 2 * 4 + 3 = 11.
  return pool_r[kSizeSf.base(type) + std::int64_t{e - 1} * n + (n - 1)];
}

void lower_element_size_sf(int e, int type, double value) {
  if (!is_solid_type(type) || kSizeSf.empty(POOL_R, type)) return;
  const int n = size_sf_length(type);
  double& factor = pool_r[kSizeSf.base(type) + std::int64_t{e - 1} * n + (n - 1)];
  // A factor not yet set acts as 1, so a value above 1 cannot raise it; a stored 0.75 survives a
  // later 0.82.
  const double current = factor == 0.0 ? 1.0 : factor;
  factor = std::min(current, value);
}

double thin_hexahedron_size_factor(double s) {
  // (s, factor), linear between the points, constant beyond the ends.
  constexpr int kCount = 6;
  constexpr double kPoints[kCount][2] = {{0.1875, 1.0}, {0.25, 0.95}, {0.42, 0.93},
                                         {0.5, 0.82},   {0.75, 0.82}, {1.0, 0.75}};
  if (!(s > kPoints[0][0])) return 1.0;
  for (int i = 1; i < kCount; ++i)
    if (s <= kPoints[i][0]) {
      // For s = 0.46, t is 0.5 between the factors 0.93 and 0.82, which gives 0.875.
      const double t = (s - kPoints[i - 1][0]) / (kPoints[i][0] - kPoints[i - 1][0]);
      return kPoints[i - 1][1] + t * (kPoints[i][1] - kPoints[i - 1][1]);
    }
  return kPoints[kCount - 1][1];
}

void set_initial_size_factors() {
  for (int t = 1; t <= kSolidTypeCount; ++t) {
    const int limit = solid_family(t) == 0 ? 3 : (solid_family(t) == 1 ? 5 : 4);
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      const int h = count_unshared_corners(e, t);
      lower_element_size_sf(e, t, h >= limit ? 0.75 : 1.0);
    }
  }
}

void lower_thin_hexahedron_size_factor(int e, int type) {
  if (type != ELEMENT_HEXL && type != ELEMENT_HEXQ && type != ELEMENT_HEXC) return;
  // The cubic hexahedron's size grows with the square root of its factor
  // (hexc_element_size).
  const double g = thin_hexahedron_size_factor(mean_inverse_corner_sharing(e, type));
  lower_element_size_sf(e, type, type == ELEMENT_HEXC ? g * g : g);
}

void lower_thin_hexahedron_size_factors() {
  for (const int t : {ELEMENT_HEXL, ELEMENT_HEXQ, ELEMENT_HEXC})
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) lower_thin_hexahedron_size_factor(e, t);
}

void bnfo_write_merge_faces(const std::int32_t* links, int group_count) {
  const int nodes = model_counts.node_count;
  std::vector<std::int32_t> ids, faces;
  for (int g = 1; g <= group_count + 1; ++g) {
    // Entry 0 is a placeholder that the writes skip, so a size of 1 means no flagged link. Both
    // lists grow together: entry i of each belongs to the same link, and a node with two flagged
    // slots in the group appears twice.
    ids.assign(1, g);
    faces.assign(1, g);
    for (int n = 1; n <= nodes; ++n)
      for (int slot = 0; slot < 4; ++slot) {
        const std::int32_t* link = links + (std::int64_t{n - 1} * 4 + slot) * 10;
        if (link[5] == 0 || link[4] != g) continue;
        const int corners[4] = {link[0], link[1], link[2], link[3]};
        ids.push_back(node_i2u(n));
        faces.push_back(
            find_face_by_nodes_conn(pool_i + ip_node_ccon1, pool_i + ip_node_ccon2, pool_i + ip_face_1, corners));
      }
    if (ids.size() == 1) continue;
    bnfo_write_ints(4001, g, ids.data() + 1, static_cast<int>(ids.size() - 1));
    bnfo_write_ints(4002, g, faces.data() + 1, static_cast<int>(faces.size() - 1));
  }
}
