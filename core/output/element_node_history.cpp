/*
 * Appends one text row per integration point of the selected elements and one per selected node to
 * two units that are opened elsewhere. Both writers work alike: they return early without a
 * selection or an open unit, fetch the time and the pool pointers once, then walk the selection
 * and build each row in one reused string. They only read the model state, and share nothing but
 * the formatting helper.
 */
#include "core/output/element_node_history.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/output/result_files.h"
#include "core/output/result_output_state.h"
#include "core/records/output_selection.h"
#include "ext/gpu/public/gpu_output_bridge.h"

namespace {

// Stride in reals from one selected node's output record to the next; the rows use only the first
// three reals.
constexpr int kNodeRecordReals = 10;

void put_values(std::string& line, const double* values, int count) {
  for (int i = 0; i < count; ++i) put_e(line, values[i], 13, 5);
}

}  // namespace

void write_element_histories() {
  const int count = output_selection_counts.elements;
  if (count <= 0 || !unit_is_open(kElementOutUnit)) return;
  const double time = run_clock.time;
  const bool from_gpu = gpu_element_processing();
  const std::int32_t* list = pool_i + ip_output_element;
  // Six components per point, stored point after point: the values of point 3 start at index 12.
  // The buffers are reused for each element, so only the first kTypePoints entries belong to the
  // current one.
  double stress[6 * kMaxElementPoints], strain[6 * kMaxElementPoints], plastic[kMaxElementPoints];
  std::string line;
  // At the field widths used below a row takes 13 + 10 + 10 + 15 x 13 = 228 characters, so the
  // string need not grow.
  line.reserve(240);
  for (int i = 0; i < count; ++i) {
    // The list holds pairs: selection i = 2 has its element index in list[4] and its type in
    // list[5].
    int e = list[2 * i];
    int type = list[2 * i + 1];
    // Must come before the table lookup below, which the type indexes directly.
    if (!is_solid_type(type)) continue;
    const int id = element_i2u_(&e, &type);
    const int points = kTypePoints[type - 1];
    if (from_gpu) {
      // One call per quantity covers the whole element, while the other branch fetches point by
      // point; both leave the same layout for the row loop.
      gpu_get_element_values(type, GPU_STRESS, e, stress);
      gpu_get_element_values(type, GPU_STRAIN, e, strain);
      for (int k = 1; k <= points; ++k) plastic[k - 1] = ip_plastic_strain(e, type, k);
    } else {
      for (int k = 1; k <= points; ++k) {
        get_ip_stress(e, type, k, stress + 6 * (k - 1));
        get_ip_strain(e, type, k, strain + 6 * (k - 1));
        // The point's effective plastic strain (0 for a material without
        // one).
        plastic[k - 1] = ip_plastic_strain(e, type, k);
      }
    }
    // An eroded element keeps the state it failed with, which may be what
    // made it fail (a strain increment that overflowed): a value of it that
    // is not a number is written as 0.
    const bool eroded = element_fail_flag_checked(e, type) == 1;
    for (int k = 1; k <= points; ++k) {
      const double* s = stress + 6 * (k - 1);
      const double* eps = strain + 6 * (k - 1);
      // The order here is the column order of the file. Damage of 1.02 is written as 1, but a
      // damage that is not a number passes through std::min unchanged and is left to the eroded
      // check.
      double values[15] = {s[0],   s[1],   s[2],   s[3],   s[4],
                           s[5],   eps[0], eps[1], eps[2], eps[3],
                           eps[4], eps[5], ip_volume_(&e, &type, &k), plastic[k - 1],
                           std::min(ip_damage(e, type, k), 1.0)};
      // Values of an element that has not failed are left as they are, so a non-finite one stays
      // visible in the file.
      if (eroded)
        for (double& v : values)
          if (!std::isfinite(v)) v = 0.0;
      line.clear();
      put_e(line, time, 13, 6);
      put_i(line, id, 10);
      put_i(line, k, 10);
      put_values(line, values, 15);
      write_line(kElementOutUnit, line);
    }
  }
}

void write_node_histories() {
  const int count = output_selection_counts.nodes;
  if (count <= 0 || !unit_is_open(kNodeOutUnit)) return;
  const double time = run_clock.time;
  const std::int32_t* list = pool_i + ip_output_inode;
  const double* x = pool_r + ip_node_coord;
  const double* x0 = pool_r + ip_node_ini_coord;
  const double* v = pool_r + ip_node_velo;
  const double* a = pool_r + ip_node_acc;
  // A direction that a constraint code holds has no acceleration, whatever
  // the unbalanced force there (the reaction is not in the force sum).
  const std::int32_t* bc = QN_INT(ip_node_bc);
  const double* records = pool_r + ip_output_rnode;
  // Both conditions are settled once before the loop; the impulse array is indexed only when this
  // is true.
  const bool impulse =
      result_output_state.impulse_output != 0 && !named_array_empty(POOL_S, named_slot::ip_node_impulse);
  std::string line;
  line.reserve(240);
  for (int i = 0; i < count; ++i) {
    const int n = list[i];
    // Widened before the multiplication so that large node numbers cannot overflow an int; node 5
    // starts at real 12.
    const std::int64_t at = 3 * static_cast<std::int64_t>(n - 1);
    // Records follow the position in the selection, not the node number: the third selected node
    // (i = 2) has its force at reals 20 to 22, counted from 0.
    const double* force = records + static_cast<std::int64_t>(i) * kNodeRecordReals;
    // Without a constraint array each node gets code 0. A factor of 0 marks a held direction,
    // whose acceleration is written as 0 below.
    const double* free = constraint_factors(bc != nullptr ? bc[n - 1] : 0);
    const double values[16] = {x[at],
                               x[at + 1],
                               x[at + 2],
                               x[at] - x0[at],
                               x[at + 1] - x0[at + 1],
                               x[at + 2] - x0[at + 2],
                               v[at],
                               v[at + 1],
                               v[at + 2],
                               free[0] != 0.0 ? a[at] : 0.0,
                               free[1] != 0.0 ? a[at + 1] : 0.0,
                               free[2] != 0.0 ? a[at + 2] : 0.0,
                               force[0],
                               force[1],
                               force[2],
                               impulse ? static_cast<double>(pool_s[ip_node_impulse + n - 1]) : 0.0};
    line.clear();
    put_e(line, time, 13, 6);
    put_i(line, node_i2u(n), 10);
    put_values(line, values, 16);
    write_line(kNodeOutUnit, line);
  }
}
