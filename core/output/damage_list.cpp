/*
 * Spreads integration-point damage onto the nodes and prints the damaged ones as text. A first
 * pass over the solid elements fills a sum and a contribution count per node, a second turns the
 * sums into means and finds the largest, and a third writes the rows. The means must be complete
 * before any output, because the first header line already carries the largest of them.
 */
#include "core/output/damage_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/output/result_output_state.h"

namespace {

constexpr int kDamageListUnit = 444;

void write_or_stop(const std::string& path, std::string_view line) {
  if (!write_line(kDamageListUnit, line)) result_file_io_error(kDamageListUnit, path, "the damage list cannot be written");
}

}  // namespace

void write_damage_list() {
  // A negative count would become a huge size in the vector constructors below.
  const int nodes = std::max(model_counts.node_count, 0);
  // Damage sum and number of contributions per node.
  std::vector<double> sum(static_cast<std::size_t>(nodes), 0.0);
  std::vector<double> count(static_cast<std::size_t>(nodes), 0.0);
  int node_list[kMaxElementNodes];
  for (int type = 1; type <= kSolidTypeCount; ++type) {
    const int elements = model_counts.element_type_counts[type - 1];
    // Only the points an element has: a linear tetrahedron's single point
    // serves all four corners.
    const int points = std::clamp(model_counts.points_per_element[type - 1], 1, kMaxElementPoints);
    const int corners = kTypeCorners[type - 1];
    for (int e = 1; e <= elements; ++e) {
      element_nodes_(&e, &type, node_list);
      for (int k = 1; k <= corners; ++k) {
        const int n = node_list[k - 1];
        // Node numbers start at 1; an entry outside 1 to nodes would index past the two arrays.
        if (n < 1 || n > nodes) continue;
        // With points = 4, corner 3 reads point 3 and corner 6 reads point 4.
        sum[n - 1] += ip_damage(e, type, std::min(k, points));
        count[n - 1] += 1.0;
      }
    }
  }
  double largest = 0.0;
  for (int n = 0; n < nodes; ++n) {
    // Contributions 0.2 and 0.4 give 0.6 / 2 = 0.3. A node without contributions divides by 1
    // instead of 0 and stays 0.
    sum[n] /= std::max(1.0, count[n]);
    largest = std::max(largest, sum[n]);
  }

  // The number of the global output, as many digits as it needs.
  const std::string path =
      output_path("damage_list" + std::to_string(result_output_state.global_output_count) + ".txt");
  std::string error;
  if (!open_unit(kDamageListUnit, path, UnitOptions{UnitStatus::unknown}, &error))
    result_file_io_error(kDamageListUnit, path, error);
  std::string line = "# time = ";
  put_e(line, run_clock.time, 10, 3);
  line += "  damage =";
  put_e(line, largest, 10, 3);
  write_or_stop(path, line);
  write_or_stop(path, "#");
  write_or_stop(path, "#  X            Y            Z            D");
  const double* initial = pool_r + ip_node_ini_coord;
  for (int n = 0; n < nodes; ++n) {
    // Written as a negation so that a mean that is not a number is skipped too.
    if (!(sum[n] > 0.0)) continue;
    line.clear();
    for (int j = 0; j < 3; ++j) put_e(line, initial[3 * n + j], 13, 4);
    put_e(line, sum[n], 13, 4);
    write_or_stop(path, line);
  }
  if (!close_unit(kDamageListUnit)) result_file_io_error(kDamageListUnit, path, "the damage list cannot be closed");
}
