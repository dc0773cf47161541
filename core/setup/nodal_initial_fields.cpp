#include "core/setup/nodal_initial_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/integration_points.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/shape_functions.h"
#include "core/setup/given_stresses.h"
#include "core/setup/initial_state_materials.h"
#include "core/records/setup_records.h"

namespace {

using namespace initial_state;


// Six values per node and the marker of the nodes that have them.
struct NodalTable {
  std::vector<double> values;
  std::vector<std::int32_t> marker;
  NodalTable() {
    const std::size_t n = static_cast<std::size_t>(std::max(model_counts.node_count, 0));
    values.assign(6 * n, 0.0);
    marker.assign(n, 0);
  }
};

// Walks the variable-length records of a code: header integers and reals,
// then per data line one integer (the node ID) and six reals, up to the
// separators. `line` receives the record number, the line within the
// record (the header is line 1), the line's node ID and its six reals; the
// header's values are handed over first.
template <typename Header, typename Line>
void walk_node_records(int code, int header_ints, int header_reals, Header&& header, Line&& line) {
  const std::int64_t int_end = named_slot_extent("ip_ikey", "i", code).filled;
  const std::int64_t real_end = named_slot_extent("ip_rkey", "r", code).filled;
  std::int64_t i = 0, r = 0;
  const std::int32_t* ints = pool_i + ip_ikey[code];
  const double* reals = pool_r + ip_rkey[code];
  for (int k = 1; k <= setup_records::count(code); ++k) {
    if (i + header_ints > int_end || r + header_reals > real_end) return;
    header(k, ints + i, reals + r);
    i += header_ints;
    r += header_reals;
    for (int at = 2; i < int_end && ints[i] != kRecordSeparatorInt; ++at) {
      if (r + 6 > real_end) return;
      line(k, at, ints[i], reals + r);
      ++i;
      r += 6;
    }
    ++i;  // the separators
    ++r;
  }
}

// Six interpolated values at point k of the element from the nodal table.
void point_values(int e, int t, int k, const NodalTable& table, double f[6]) {
  int nodes[kMaxElementNodes] = {};
  element_nodes_(&e, &t, nodes);
  double w[8] = {};
  corner_weights(t, k, w);
  for (int j = 0; j < 6; ++j) f[j] = 0.0;
  for (int c = 0; c < kTypeCorners[t - 1]; ++c) {
    const double* row = table.values.data() + 6 * std::int64_t{nodes[c] - 1};
    for (int j = 0; j < 6; ++j) f[j] += w[c] * row[j];
  }
}

// Every point of every element whose corner nodes are all marked 1.
template <typename Apply>
void apply_to_marked_elements(const NodalTable& table, Apply&& apply) {
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&e, &t, nodes);
      bool all = true;
      for (int c = 0; c < kTypeCorners[t - 1] && all; ++c)
        all = nodes[c] >= 1 && nodes[c] <= model_counts.node_count && table.marker[nodes[c] - 1] == 1;
      if (!all) continue;
      for (int k = 1; k <= kTypePoints[t - 1]; ++k) {
        double f[6];
        point_values(e, t, k, table, f);
        apply(e, t, k, f);
      }
    }
}

int stored_material_type(int e, int t) { return element_mat_type(e, t); }

}  // namespace

void corner_weights(int type, int k, double* weights) {
  double xi[4];
  ip_detail::natural_point(type, k, xi);
  corner_shape_values(type, xi, weights);
}

void apply_vadadiz_state(int e, int type, int k, double f1, double f2) {
  int damage = 0, bound = 0;
  switch (stored_material_type(e, type)) {
    case kMatJc: damage = 4, bound = 6; break;
    case kMatMetal: damage = 3, bound = 25; break;
    case kMatFormingR: damage = 3, bound = 2; break;
    default: return;
  }
  const double d = get_ip_history(e, type, k, damage);
  set_ip_history(e, type, k, damage, d + (1.0 - d) * f2);
  const double b = get_ip_history(e, type, k, bound);
  set_ip_history(e, type, k, bound, b == 0.0 ? f1 : std::min(f1, b));
}

void set_point_orientation(int e, int type, int k, const double* values) {
  const int code = stored_material_type(e, type);
  if (code < 1 || code > kMaterialTypeCodes) return;
  const int at = material_history_layout.row[code - 1].pos_orientation;
  if (at == 0) return;
  for (int j = 0; j < 9; ++j) set_ip_history(e, type, k, at + j, values[j]);
}

void setup_initial_state_vadadiz() {
  NodalTable table;
  double scale[6] = {1, 1, 1, 1, 1, 1};
  int marker = 1;
  walk_node_records(
      kCodeStateVadadiz, 1, 6,
      [&](int, const std::int32_t* ints, const double* reals) {
        // A first integer of 2 or more marks the nodes with that value,
        // which selects no element (elements need every corner marked 1).
        marker = ints[0] >= 2 ? ints[0] : 1;
        for (int j = 0; j < 6; ++j) scale[j] = reals[j] == 0.0 ? 1.0 : reals[j];
      },
      [&](int k, int, std::int32_t id, const double* reals) {
        double v[6];
        bool any = false;
        for (int j = 0; j < 6; ++j) {
          v[j] = reals[j] * scale[j];
          any = any || v[j] != 0.0;
        }
        if (!any) return;
        const int n = node_u2i(id, 0);
        if (n == 0) input_error(kCodeStateVadadiz, k, -1, 1, kMessageInvalidNodeId, 1);
        std::copy(v, v + 6, table.values.begin() + 6 * std::int64_t{n - 1});
        table.marker[n - 1] = marker;
      });
  apply_to_marked_elements(table, [](int e, int t, int k, const double* f) { apply_vadadiz_state(e, t, k, f[0], f[1]); });
}

// The stress of every point of the elements whose corner nodes all have one
// is the stress interpolated from them, fitted to the element's model like
// any other given stress. A value that is not finite, a node named twice
// and a node whose stress reaches no point are input errors: no stress is
// dropped without a word.
void setup_initial_stress_node() {
  const int code = kCodeStressNode;
  NodalTable table;
  // The command and the line that gave each node its stress.
  const std::size_t nodes = table.marker.size();
  std::vector<std::int32_t> record(nodes, 0), line_of(nodes, 0);
  double scale = 1.0;
  walk_node_records(
      code, 0, 1,
      [&](int k, const std::int32_t*, const double* reals) {
        if (!std::isfinite(reals[0])) input_error(code, k, 1, 1, kMessageValueNotFinite, 1);
        scale = reals[0] == 0.0 ? 1.0 : reals[0];
      },
      [&](int k, int line, std::int32_t id, const double* reals) {
        const int n = node_u2i(id, 0);
        if (n < 1 || n > model_counts.node_count) {
          input_error(code, k, line, 1, kMessageInvalidNodeId, 1);
          return;
        }
        if (table.marker[n - 1] != 0) input_error_value(code, k, line, 1, kMessageNodeGivenMoreThanOnce, 1, id);
        for (int j = 0; j < 6; ++j) {
          const double v = reals[j] * scale;
          if (!std::isfinite(v)) input_error(code, k, line, 2 + j, kMessageValueNotFinite, 1);
          table.values[6 * std::int64_t{n - 1} + j] = v;
        }
        table.marker[n - 1] = 1;
        record[n - 1] = k;
        line_of[n - 1] = line;
      });
  std::vector<char> used(nodes, 0);
  apply_to_marked_elements(table, [&](int e, int t, int k, const double* f) {
    int corners[kMaxElementNodes] = {};
    element_nodes_(&e, &t, corners);
    if (k == 1)
      for (int c = 0; c < kTypeCorners[t - 1]; ++c) used[corners[c] - 1] = 1;
    // The line of the element's first corner names the stress in messages.
    const int first = corners[0] - 1;
    set_given_point_stress(t, e, k, f, code, record[first], line_of[first]);
  });
  for (std::size_t n = 0; n < nodes; ++n)
    if (table.marker[n] == 1 && used[n] == 0)
      input_error_value(code, record[n], line_of[n], 1, kMessageNodeOnNoValuedSolid, 1, node_i2u(int(n) + 1));
}

void setup_initial_material_texture() {
  NodalTable table;
  const int code = kCodeStateTexture;
  const std::int64_t si = setup_records::int_stride(code, 1);
  const std::int64_t sr = setup_records::real_stride(code, 6);
  for (int k = 1; k <= setup_records::count(code); ++k) {
    const int n = node_u2i(setup_records::int_at(code, si, k, 1), 0);
    if (n == 0) {
      input_warning_log(code, k, 1, 1, kMessageInvalidNodeId);
      continue;
    }
    for (int j = 0; j < 6; ++j) table.values[6 * std::int64_t{n - 1} + j] = setup_records::real_at(code, sr, k, 1 + j);
    table.marker[n - 1] = 1;
  }
  apply_to_marked_elements(table, [](int e, int t, int k, const double* f) {
    double v[9] = {f[0], f[1], f[2], f[3], f[4], f[5], 0, 0, 0};
    v[6] = f[1] * f[5] - f[2] * f[4];
    v[7] = f[2] * f[3] - f[0] * f[5];
    v[8] = f[0] * f[4] - f[1] * f[3];
    set_point_orientation(e, t, k, v);
  });
}

void setup_nodal_initial_fields() {
  if (setup_records::count(kCodeStateVadadiz) > 0) setup_initial_state_vadadiz();
  if (setup_records::count(kCodeStressNode) > 0) setup_initial_stress_node();
  if (setup_records::count(kCodeStateTexture) > 0) setup_initial_material_texture();
}
