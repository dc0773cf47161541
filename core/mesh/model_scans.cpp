/*
 * Answers small queries by looping straight over the shared pool arrays, with the counts in
 * model_counts as loop bounds and the named offsets as starting points. Solid elements are visited
 * type by type, with type codes from 1 and per-type tables indexed from 0. Two function pointers,
 * null by default, connect the scans to the GPU: one refreshes the host stresses before they are
 * read, the other helps to decide which damage array is used.
 */
#include "core/mesh/model_scans.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_store.h"
#include "core/input/report_writers.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"

namespace {

// The length is the distance to the start of the next slot, so it relies on arrays lying in slot
// order within their pool.
std::int64_t array_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// Squared von Mises value of a stress (11, 22, 33, 12, 23, 31).
double von_mises_squared(const double* s) {
  // For a uniaxial stress of 300, p is 100, the deviator is 200, -100, -100, and 1.5 * 60000 gives
  // 90000, the square of 300.
  const double p = (s[0] + s[1] + s[2]) / 3.0;
  const double a = s[0] - p, b = s[1] - p, c = s[2] - p;
  return 1.5 * (a * a + b * b + c * c) + 3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]);
}

// Single-precision damage copies of the GPU path, by type code.
std::int64_t* const kGpuDamage[9] = {&ip_tetl_gpu_dmg, &ip_hexl_gpu_dmg, &ip_tetq_gpu_dmg,
                                     &ip_hexq_gpu_dmg, &ip_tetc_gpu_dmg, &ip_hexc_gpu_dmg,
                                     &ip_pril_gpu_dmg, &ip_priq_gpu_dmg, &ip_pric_gpu_dmg};
// Must keep the order of kGpuDamage: the slot gives the length of a copy, the pointer there its
// offset.
constexpr int kGpuDamageSlot[9] = {
    named_slot::ip_tetl_gpu_dmg, named_slot::ip_hexl_gpu_dmg, named_slot::ip_tetq_gpu_dmg,
    named_slot::ip_hexq_gpu_dmg, named_slot::ip_tetc_gpu_dmg, named_slot::ip_hexc_gpu_dmg,
    named_slot::ip_pril_gpu_dmg, named_slot::ip_priq_gpu_dmg, named_slot::ip_pric_gpu_dmg};

}  // namespace

void (*download_element_stresses)(int type, double* host) = nullptr;
bool (*element_processing_on_devices)() = nullptr;

double max_node_speed() {
  const int nodes = model_counts.node_count;
  if (nodes <= 0) return 0.0;
  const double* v = pool_r + ip_node_velo;
  double largest = 0.0;
  for (std::int64_t n = 0; n < nodes; ++n) {
    const double* w = v + 3 * n;
    // Squared speeds are compared, so one square root at the end is enough.
    largest = std::max(largest, w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
  }
  return std::sqrt(largest);
}

double max_effective_stress_of_part(int part) {
  if (model_flags.gpu_stress != 0)
    for (int type = 1; type <= kSolidTypeCount; ++type)
      if (model_counts.element_type_counts[type - 1] > 0 && download_element_stresses != nullptr)
        download_element_stresses(type, pool_r + element_arrays::stress.base(type));
  double largest = 0.0;
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int count = model_counts.element_type_counts[type - 1];
    const std::int32_t* pid = pool_i + element_arrays::pid.base(type);
    const double* stress = pool_r + element_arrays::stress.base(type);
    const int points = model_counts.points_per_element[type - 1];
    const int scanned = kTypeCorners[type - 1];
    for (std::int64_t e = 0; e < count; ++e) {
      if (pid[e] != part) continue;
      for (int k = 0; k < scanned; ++k) {
        const int point = std::min(k, points - 1);  // a linear tetrahedron has one point
        // Six values per point, the points of one element together: element index 2 with 8 points,
        // point 3, starts at 6 * 19 = 114.
        largest = std::max(largest, von_mises_squared(stress + 6 * (e * points + point)));
      }
    }
  }
  return std::sqrt(largest);
}

double element_set_max_damage(int set_id) {
  const std::int64_t sets = array_length(POOL_I, named_slot::ip_element_set_id);
  const bool gpu = element_processing_on_devices != nullptr && element_processing_on_devices();
  for (std::int64_t s = 1; s <= sets; ++s) {
    if (pool_i[ip_element_set_id + s - 1] != set_id) continue;
    double largest = 0.0;
    // Member positions count from 1 and the next set's start closes the range, so a set without
    // members gives 0.
    for (int m = pool_i[ip_element_set_ptr + s - 1]; m < pool_i[ip_element_set_ptr + s]; ++m) {
      const std::int32_t* pair = pool_i + ip_element_set_list + 2 * std::int64_t{m - 1};
      const int e = pair[0], type = pair[1];
      if (!is_solid_type(type)) continue;
      const int points = model_counts.points_per_element[type - 1];
      // The GPU copies exist only when element output asked for them.
      const bool copies = gpu && array_length(POOL_S, kGpuDamageSlot[type - 1]) >= std::int64_t{e} * points;
      for (int k = 1; k <= points; ++k) {
        // The copy is read only if it reaches this element's last point: e = 3 with 8 points needs
        // 24 entries. Point k = 2 of that element is then at offset 17.
        const double d = copies ? static_cast<double>(pool_s[*kGpuDamage[type - 1] +
                                                             std::int64_t{e - 1} * points + k - 1])
                                : ip_damage(e, type, k);
        largest = std::max(largest, d);
      }
    }
    // The first set with this ID decides; a later one with the same ID is not looked at.
    return largest;
  }
  return 0.0;
}

int part_is_empty(int part) {
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const std::int32_t* pid = pool_i + element_arrays::pid.base(type);
    const std::int32_t* end = pid + model_counts.element_type_counts[type - 1];
    if (std::find(pid, end, part) != end) return 0;
  }
  const std::int32_t* shells = pool_i + ip_shell_pid;
  return std::find(shells, shells + model_counts.shell_count, part) != shells + model_counts.shell_count ? 0 : 1;
}

double lode_parameter(double* s) {
  const double mean = (s[0] + s[1] + s[2]) / 3.0;
  for (int i = 0; i < 3; ++i) s[i] -= mean;
  const double q = std::sqrt(1.5 * (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]));
  // The values 200, -100, -100 give q = 300 and xi = 1, hence 1. At the other end xi = -1 gives
  // about -0.9987, because the scale is not exactly 2/pi.
  return std::clamp(lode_bar(lode_xi(s, q)), -1.0, 1.0);
}

void max_principal_direction(const double* tensor, double* direction) {
  double lam[3], v[9];
  eigval_3x3_symm(tensor, lam);
  eigvec_3x3_symm(tensor, lam, v);
  const double m = std::max(lam[0], std::max(lam[1], lam[2]));
  // The exact comparison below is sound because m is a copy of one of the three values; index 2 is
  // what remains when the first two differ.
  int k = 0;
  while (k < 2 && lam[k] != m) ++k;
  std::copy_n(v + 3 * k, 3, direction);
}

void print_input_line(int slot, int entry) {
  if (slot < 1 || slot >= kSlotTableSize || entry < 1) return;
  // Only whole pairs count: an array of 7 integers has entries 1 to 3.
  if (2 * std::int64_t{entry} > array_length(POOL_I, slot)) return;
  const std::int32_t* pair = pool_i + pool_slots[POOL_I][slot].first + 2 * std::int64_t{entry - 1};
  std::string name = input_file_name(pair[0]);
  // For a name of blanks only, the search returns npos, and npos + 1 wraps to 0, so the whole name
  // is erased.
  name.erase(name.find_last_not_of(' ') + 1);
  const std::string lines[2] = {" Input file:  " + name, " Line number: " + std::to_string(pair[1])};
  for (const std::string& line : lines) write_line(kStdoutUnit, line);
  if (echo_enabled != 0 && unit_is_open(kReportUnit))
    for (const std::string& line : lines) write_line(kReportUnit, line);
}
