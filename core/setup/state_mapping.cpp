// "*REMAP": the state of one part (the source) carried onto another part (the
// target) at set-up: nodal velocities, stresses, material history variables
// and deformation gradients, each target point taking the values of the
// nearest source point found through a uniform grid.
#include "core/setup/state_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/shape_functions.h"
#include "core/records/entity_selection.h"
#include "core/setup/initial_fields.h"
#include "core/setup/nodal_initial_fields.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kRemapInts = 9;
constexpr int kRemapFmatField = 7;  // the deformation-gradient switch
// The composite-damage model also interpolates its history variable 2.
constexpr int kMaterialTypeSecondInterpolated = 24;  // stored code of internal type 23

// Codes outside the table give 0, so loops over the history variables do nothing for them.
int history_count_of_code(int code) {
  return code >= 1 && code <= kMaterialTypeCodes ? material_history_layout.row[code - 1].hist_count : 0;
}

// Outside measure of natural coordinates in the family of the type: 0 inside.
double outside_measure(int type, const double* n) {
  // The measure is the largest overshoot of a coordinate beyond its range. In family 1 the range
  // is -1 to 1, so a coordinate of 1.2 gives 0.2; in family 0 it is 0 to 1, so -0.3 gives 0.3. The
  // remaining types have three coordinates from 0 to 1 and a fourth from -1 to 1.
  double m = 0.0;
  switch (solid_family(type)) {
    case 1:
      for (int j = 0; j < 4; ++j) m = std::max(m, std::abs(n[j]) - 1.0);
      break;
    case 0:
      for (int j = 0; j < 4; ++j) m = std::max({m, n[j] - 1.0, -n[j]});
      break;
    default:
      for (int j = 0; j < 3; ++j) m = std::max({m, n[j] - 1.0, -n[j]});
      m = std::max(m, std::abs(n[3]) - 1.0);
      break;
  }
  return m == m ? m : 1e20;  // coordinates that are not numbers are far outside
}

// Natural coordinates moved into the element before interpolation.
void clamp_natural(int type, double* n) {
  // The test v == v fails for a value that is not a number, which then becomes the lower limit.
  const auto clamp = [](double v, double lo, double hi) { return v == v ? std::clamp(v, lo, hi) : lo; };
  switch (solid_family(type)) {
    case 1:
      for (int j = 0; j < 3; ++j) n[j] = clamp(n[j], -1.0, 1.0);
      break;
    case 0:
      for (int j = 0; j < 3; ++j) n[j] = clamp(n[j], 0.0, 1.0);
      // The last coordinate is recomputed so that the four still sum to 1: (-0.1, 0.3, 0.2)
      // becomes (0, 0.3, 0.2) with 0.5 as the fourth.
      n[3] = 1.0 - n[0] - n[1] - n[2];
      break;
    default:
      n[0] = clamp(n[0], 0.0, 1.0);
      n[1] = clamp(n[1], 0.0, 1.0);
      n[2] = 1.0 - n[0] - n[1];
      n[3] = clamp(n[3], -1.0, 1.0);
      break;
  }
}

// Uniform grid with compressed cell lists: the pairs of cell c are numbers head[c] to head[c + 1]
// - 1, and pair p occupies entries[2p] and entries[2p + 1]. An element is listed in each cell that
// its node box touches, so one cell is enough for a lookup.
struct SourceGrid {
  double lo[3] = {0, 0, 0};
  double extent[3] = {1, 1, 1};
  int n[3] = {1, 1, 1};
  std::vector<std::int32_t> head;     // cells + 1
  std::vector<std::int32_t> entries;  // (element, type) pairs

  // Maps a point to its cell number, with x running fastest. Points outside the grid go to the
  // nearest border cell, so the result is a valid index into head. With lo 0, extent 10 and 5
  // cells, x = 7.3 gives 3.65 and cell 3, while x = 10 gives 5 and is cut to cell 4.
  std::int64_t cell_of(const double* x) const {
    int i[3];
    for (int j = 0; j < 3; ++j) {
      const double r = extent[j] > 0.0 ? (x[j] - lo[j]) / extent[j] * n[j] : 0.0;
      i[j] = r == r && r > 0.0 ? static_cast<int>(std::min(r, static_cast<double>(n[j] - 1))) : 0;
    }
    return i[0] + std::int64_t{n[0]} * (i[1] + std::int64_t{n[1]} * i[2]);
  }
};

// Builds the lookup for one command. The box spans the nodes of the whole model, not just those of
// the source, so target nodes lie inside it too. The cell count is kept at or below the number of
// source elements unless one cell is left.
SourceGrid build_source_grid(const std::vector<std::int32_t>& source, const double* coord) {
  SourceGrid g;
  const std::int64_t s = static_cast<std::int64_t>(source.size() / 2);
  const int nn = model_counts.node_count;
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (int i = 0; i < nn; ++i)
    for (int j = 0; j < 3; ++j) {
      lo[j] = std::min(lo[j], coord[3 * i + j]);
      hi[j] = std::max(hi[j], coord[3 * i + j]);
    }
  // A margin of 0.1 % of the longest side keeps nodes off the border and gives a flat model a
  // positive thickness.
  const double pad = 0.001 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  double volume = 1.0;
  for (int j = 0; j < 3; ++j) {
    g.lo[j] = lo[j] - pad;
    g.extent[j] = hi[j] + pad - g.lo[j];
    volume *= g.extent[j];
  }
  // Cells per unit length for about one cell per source element: 1000 elements in a 10 x 10 x 10
  // box give c = 1 and 10 cells along each axis.
  const double c = volume > 0.0 ? std::cbrt(static_cast<double>(s) / volume) : 0.0;
  for (int j = 0; j < 3; ++j) {
    const double count = std::round(g.extent[j] * c);
    // A count that is not a number or is below 1 becomes 1. The upper limit s + 1 keeps the
    // conversion to int in range for long, thin boxes.
    g.n[j] = count == count && count >= 1.0 ? static_cast<int>(std::min(count, static_cast<double>(s) + 1.0)) : 1;
  }
  // Rounding can give too many cells, so the largest count is lowered until the product fits.
  // Equal axes shrink together: 2 x 2 x 2 with five elements goes straight to 1 x 1 x 1.
  while (std::int64_t{g.n[0]} * g.n[1] * g.n[2] > s && std::max({g.n[0], g.n[1], g.n[2]}) > 1) {
    const int largest = std::max({g.n[0], g.n[1], g.n[2]});
    for (int& v : g.n)
      if (v == largest) --v;
  }
  const std::int64_t cells = std::int64_t{g.n[0]} * g.n[1] * g.n[2];
  // Cells covered by each element's node box, counted first so the entry
  // list has exactly the room it needs.
  const auto covered = [&](int e, int t, int from[3], int to[3]) {
    int nodes[kMaxElementNodes] = {};
    element_nodes_(&e, &t, nodes);
    double blo[3] = {1e300, 1e300, 1e300}, bhi[3] = {-1e300, -1e300, -1e300};
    for (int a = 0; a < kTypeNodes[t - 1]; ++a) {
      if (nodes[a] < 1) continue;
      for (int j = 0; j < 3; ++j) {
        blo[j] = std::min(blo[j], coord[3 * std::int64_t{nodes[a] - 1} + j]);
        bhi[j] = std::max(bhi[j], coord[3 * std::int64_t{nodes[a] - 1} + j]);
      }
    }
    // The box corners become cell numbers and are split into axis indices again. With 4 x 3 x 2
    // cells, cell 17 gives x = 17 % 4 = 1, y = (17 / 4) % 3 = 1 and z = 17 / 12 = 1.
    const std::int64_t a = g.cell_of(blo), b = g.cell_of(bhi);
    from[0] = static_cast<int>(a % g.n[0]);
    from[1] = static_cast<int>((a / g.n[0]) % g.n[1]);
    from[2] = static_cast<int>(a / (std::int64_t{g.n[0]} * g.n[1]));
    to[0] = static_cast<int>(b % g.n[0]);
    to[1] = static_cast<int>((b / g.n[0]) % g.n[1]);
    to[2] = static_cast<int>(b / (std::int64_t{g.n[0]} * g.n[1]));
  };
  // Counting and filling both go through this one traversal, so the second visits exactly the
  // pairs that the first made room for.
  const auto for_cells = [&](auto&& visit) {
    for (std::int64_t i = 0; i < s; ++i) {
      int from[3], to[3];
      covered(source[2 * i], source[2 * i + 1], from, to);
      for (int z = from[2]; z <= to[2]; ++z)
        for (int y = from[1]; y <= to[1]; ++y)
          for (int x = from[0]; x <= to[0]; ++x) visit(i, x + std::int64_t{g.n[0]} * (y + std::int64_t{g.n[1]} * z));
    }
  };
  g.head.assign(static_cast<std::size_t>(cells) + 1, 0);
  // Counting one place further on lets the running sum below turn head[cell] into the cell's first
  // pair: counts 2, 0, 3 give head 0, 2, 2, 5.
  for_cells([&](std::int64_t, std::int64_t cell) { ++g.head[cell + 1]; });
  for (std::int64_t cell = 0; cell < cells; ++cell) g.head[cell + 1] += g.head[cell];
  g.entries.assign(2 * static_cast<std::size_t>(g.head[cells]), 0);
  // The write positions are a copy, because head must keep the cell starts for the lookups.
  std::vector<std::int32_t> fill(g.head.begin(), g.head.end() - 1);
  for_cells([&](std::int64_t i, std::int64_t cell) {
    const std::int32_t at = fill[cell]++;
    g.entries[2 * at] = source[2 * i];
    g.entries[2 * at + 1] = source[2 * i + 1];
  });
  return g;
}

}  // namespace

// Runs the commands in order; velocities written by one command are what a later one reads. For
// each command it averages the source history to the nodes, builds the grid over the source, then
// visits the target elements: first their integration points, then their nodes. Both searches look
// in a single grid cell, and a point or node without a candidate there keeps its state.
void remap_part_state(const std::int32_t* records, const double* coord, double* velocity) {
  const int commands = setup_records::count(kCodeRemap);
  const int nn = model_counts.node_count;
  for (int command = 1; command <= commands; ++command) {
    const std::int32_t* r = records + std::int64_t{kRemapInts} * (command - 1);
    const int source_id = r[1], target_id = r[2];
    const bool map_velocity = r[3] == 1, map_stress = r[4] == 1, map_history = r[5] == 1, map_fmat = r[kRemapFmatField - 1] == 1;
    const int source_part = part_u2i(source_id, 0);
    if (source_part == 0) input_error(kCodeRemap, command, 2, 1, kMessageInvalidPartId, 1);
    if (part_u2i(target_id, 0) == 0) input_error(kCodeRemap, command, 2, 2, kMessageInvalidPartId, 1);

    const std::vector<std::int32_t> source = part_element_pairs(source_id);
    const std::int64_t s = static_cast<std::int64_t>(source.size() / 2);
    // A source without elements has no state to give.
    if (s == 0) input_error(kCodeRemap, command, 2, 1, kMessageEmptyPartOrPartSet, 1);

    // Nodal averages of the source material's history variables.
    const int source_code = part_mat_type(source_part);
    const int hs = history_count_of_code(source_code);
    // At least one column, so that the array and its indexing stay valid for a material without
    // history variables.
    const int row = std::max(1, hs);
    std::vector<double> field(static_cast<std::size_t>(nn) * row, 0.0);
    std::vector<std::int32_t> contributions(static_cast<std::size_t>(nn), 0);
    for (std::int64_t i = 0; i < s; ++i) {
      const int e = source[2 * i], t = source[2 * i + 1];
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&e, &t, nodes);
      const int corners = t == ELEMENT_TETL ? 4 : kTypeCorners[t - 1];
      for (int c = 0; c < corners; ++c) {
        if (nodes[c] < 1 || nodes[c] > nn) continue;
        // A tetl element gives its point 1 to all four corners. For other types, corner c takes
        // the value of the point with the same number.
        const int point = t == ELEMENT_TETL ? 1 : c + 1;
        for (int v = 1; v <= hs; ++v) field[std::int64_t{nodes[c] - 1} * row + (v - 1)] += get_ip_history(e, t, point, v);
        ++contributions[nodes[c] - 1];
      }
    }
    for (int n = 0; n < nn; ++n) {
      // Nodes outside the source have no contributions; the divisor 1 leaves them at 0. A node
      // that received 0.1, 0.2 and 0.3 ends at 0.2.
      const double divisor = std::max(1.0, static_cast<double>(static_cast<float>(contributions[n])));
      for (int v = 0; v < row; ++v) field[std::int64_t{n} * row + v] /= divisor;
    }
    // Variables interpolated from the nodal averages (the others are taken
    // from the nearest point).
    std::vector<char> interpolate(static_cast<std::size_t>(row) + 1, 0);
    if (source_code >= 1 && source_code <= kMaterialTypeCodes) {
      const int plastic = material_history_layout.row[source_code - 1].pos_plastic_strain;
      // The position is used only if it lies within the material's own history variables;
      // otherwise nothing is marked and the nearest point's value is taken.
      if (plastic >= 1 && plastic <= hs) interpolate[plastic] = 1;
      if (source_code == kMaterialTypeSecondInterpolated && hs >= 2) interpolate[2] = 1;
    }

    const SourceGrid grid = build_source_grid(source, coord);
    const std::vector<std::int32_t> target = part_element_pairs(target_id);
    for (std::size_t i = 0; i < target.size(); i += 2) {
      const int e = target[i], t = target[i + 1];
      const int ht = history_count_of_code(element_mat_type(e, t));
      for (int q = 1; q <= kTypePoints[t - 1]; ++q) {
        double x[3];
        ip_coord_(&e, &t, &q, x);
        // The candidates are the source elements whose node box touches this cell. Their points
        // are compared even when a point itself lies in a neighbouring cell.
        const std::int64_t cell = grid.cell_of(x);
        double best = 1e20;
        int be = 0, bt = 0, bk = 0;
        double natural[4] = {0, 0, 0, 0};
        for (std::int32_t at = grid.head[cell]; at < grid.head[cell + 1]; ++at) {
          int se = grid.entries[2 * at], st = grid.entries[2 * at + 1];
          for (int k = 1; k <= kTypePoints[st - 1]; ++k) {
            double y[3];
            ip_coord_(&se, &st, &k, y);
            const double d2 = (x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]);
            // A strict comparison: of equally near points the first in the list is kept.
            if (!(d2 < best)) continue;
            best = d2;
            be = se, bt = st, bk = k;
            // Natural coordinates of the target point in the candidate element. They are renewed
            // with each better point, so they belong to element be when the loop ends.
            element_global_to_local(se, st, x, natural, 1e-6);
          }
        }
        // No source point was found in the cell, so this target point is left as it is.
        if (be == 0) continue;
        if (map_stress) {
          double stress[6];
          get_ip_stress(be, bt, bk, stress);
          set_ip_stress(e, t, q, stress);
        }
        if (map_history) {
          int nodes[kMaxElementNodes] = {};
          element_nodes_(&be, &bt, nodes);
          double clamped[4] = {natural[0], natural[1], natural[2], natural[3]};
          // The target point may lie outside the nearest element; moving it to the border avoids
          // extrapolating the nodal averages.
          clamp_natural(bt, clamped);
          double shape[8] = {};
          corner_shape_values(bt, clamped, shape);
          // Only the variables both materials have: the source point has hs.
          const int shared = std::min(ht, hs);
          for (int v = 1; v <= shared; ++v) {
            double value;
            // Tetl elements take the point value even for a marked variable, since they have one
            // value for the whole element.
            if (interpolate[v] && bt != ELEMENT_TETL) {
              value = 0.0;
              for (int c = 0; c < kTypeCorners[bt - 1]; ++c)
                if (nodes[c] >= 1 && nodes[c] <= nn) value += shape[c] * field[std::int64_t{nodes[c] - 1} * row + (v - 1)];
            } else {
              value = get_ip_history(be, bt, bk, v);
            }
            set_ip_history(e, t, q, v, value);
          }
        }
        if (map_fmat) {
          double f[9];
          for (double& v : f) v = 0.0;
          get_ip_fmat(be, bt, bk, f);
          set_ip_initial_fmat(e, t, q, f);
        }
      }
      // The nodal part runs once per target element, so a node shared by several of them is
      // handled again for each.
      if (!map_velocity) continue;
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&e, &t, nodes);
      for (int a = 0; a < kTypeNodes[t - 1]; ++a) {
        const int node = nodes[a];
        if (node < 1 || node > nn) continue;
        const double* x = coord + 3 * std::int64_t{node - 1};
        const std::int64_t cell = grid.cell_of(x);
        // The start value is also the limit: an element in which the node has an outside measure
        // of 10 or more is not used. The search ends at the first element with measure 0, and
        // until then each better candidate overwrites the velocity.
        double best = 10.0;
        for (std::int32_t at = grid.head[cell]; at < grid.head[cell + 1] && best > 0.0; ++at) {
          const int se = grid.entries[2 * at], st = grid.entries[2 * at + 1];
          double natural[4];
          element_global_to_local(se, st, x, natural, 1e-6);
          const double m = outside_measure(st, natural);
          if (!(m < best)) continue;
          best = m;
          clamp_natural(st, natural);
          double shape[kMaxElementNodes] = {};
          shape_values_solid(natural, st, shape);
          int source_nodes[kMaxElementNodes] = {};
          element_nodes_(&se, &st, source_nodes);
          double v[3] = {0, 0, 0};
          for (int b = 0; b < kTypeNodes[st - 1]; ++b) {
            if (source_nodes[b] < 1 || source_nodes[b] > nn) continue;
            for (int j = 0; j < 3; ++j) v[j] += shape[b] * velocity[3 * std::int64_t{source_nodes[b] - 1} + j];
          }
          for (int j = 0; j < 3; ++j) velocity[3 * std::int64_t{node - 1} + j] = v[j];
        }
      }
    }
  }
}

namespace {

// The records as the parser stored them, nine integers per command (fields
// beyond the stored stride stay 0).
std::vector<std::int32_t> remap_records() {
  const int commands = setup_records::count(kCodeRemap);
  // Starting from zeros means that a switch missing from a shorter stored record reads as off.
  std::vector<std::int32_t> records(static_cast<std::size_t>(kRemapInts) * std::max(commands, 0), 0);
  if (commands < 1) return records;
  const std::int64_t stride = setup_records::int_stride(kCodeRemap, kRemapInts);
  for (int k = 1; k <= commands; ++k)
    for (int j = 1; j <= std::min<std::int64_t>(stride, kRemapInts); ++j)
      records[std::size_t{kRemapInts} * (k - 1) + (j - 1)] = setup_records::int_at(kCodeRemap, stride, k, j);
  return records;
}

}  // namespace

bool remap_maps_deformation() {
  const std::vector<std::int32_t> records = remap_records();
  // Starts at the deformation-gradient switch of the first command, index 6, and steps nine
  // integers to the same field of the next.
  for (std::size_t at = kRemapFmatField - 1; at < records.size(); at += kRemapInts)
    if (records[at] == 1) return true;
  return false;
}

void setup_remap() {
  if (setup_records::count(kCodeRemap) < 1) return;
  // The local copy only has to live through the call below; velocities are changed in place in the
  // pool.
  const std::vector<std::int32_t> records = remap_records();
  remap_part_state(records.data(), pool_r + ip_node_coord, pool_r + ip_node_velo);
}
