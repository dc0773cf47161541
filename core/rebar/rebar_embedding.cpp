/*
 * Finds the solid element around each rebar node and prepares the node records for the run. A
 * uniform cell grid over the solids' nodes limits the search: elements are listed in the cells
 * their boxes touch, and each rebar node tests just the candidates of its own cell. The hosts and
 * natural coordinates found there give the nodes their starting velocities, so the coupling has to
 * run before the node initialisation. The same inside test serves the later search for sliding
 * nodes, and the turn angle serves both the initial reference and the bending in each step.
 */
#include "core/rebar/rebar_embedding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/rebar/rebar_records.h"

namespace {

const double* node_x(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }

// Cell index (from 1) of coordinate x along an axis; 0 or above n when
// outside. A point on the upper face of the box (a bar ending on the model's
// surface) belongs to the last cell, not to the one beyond it.
std::int64_t cell_of(double x, double low, double high, double size, std::int64_t n) {
  // With low = 0, size 10 and five cells, x = 25 gives cell 3 and x = 50 gives 6, which is taken
  // back to 5. Truncation goes toward zero, so a point less than one cell below the box also lands
  // in cell 1, where the inside test decides.
  const double c = std::trunc((x - low) / size) + 1.0;
  if (!(c >= 1.0)) return 0;
  if (c > static_cast<double>(n)) return x <= high ? n : n + 1;
  return static_cast<std::int64_t>(c);
}

struct Candidate {
  std::int32_t e;
  std::int32_t type;
};

}  // namespace

// The hexahedral types use three coordinates from -1 to 1, the others four that must not be
// negative. The small tolerance accepts points on a face despite rounding, so a node on a shared
// face may fit several elements, and the first one tested wins.
bool rebar_point_inside(int type, const double* xi) {
  if (type == ELEMENT_HEXL || type == ELEMENT_HEXQ || type == ELEMENT_HEXC)
    return std::max({std::fabs(xi[0]), std::fabs(xi[1]), std::fabs(xi[2])}) <= 1.00001;
  return std::min({xi[0], xi[1], xi[2], xi[3]}) >= -1e-5;
}

// The outputs element and type are zeroed first, but xi is written only on success, so a caller's
// coordinates survive a failed search.
bool locate_rebar_point(const double* x, int corner, double* xi, int& element, int& type) {
  element = type = 0;
  const std::int32_t* ccon1 = pool_i + ip_node_ccon1;
  const std::int32_t* ccon2 = pool_i + ip_node_ccon2;
  // Entries count from 1 and are pairs of element and type. Offsets of 5 and 8 for a corner and
  // its successor mean pairs 5 to 7, stored from index 8 of ccon2 on.
  for (int s = ccon1[corner - 1]; s < ccon1[corner]; ++s) {
    const int e = ccon2[2 * (s - 1)];
    const int t = ccon2[2 * (s - 1) + 1];
    // Failed elements are passed over, so a sliding node cannot settle in an eroded host.
    if (!is_solid_type(t) || element_fail_flag(e, t) == 1) continue;
    double natural[4];
    element_global_to_local(e, t, x, natural, 0.0);
    if (!rebar_point_inside(t, natural)) continue;
    element = e;
    type = t;
    std::copy_n(natural, 4, xi);
    return true;
  }
  return false;
}

void couple_rebar_to_solids() {
  const int rebar_nodes = rebar_state.rebar_node_count;
  if (rebar_nodes == 0) return;
  const int nodes = model_counts.node_count;
  // Only nodes used by solids shape the grid; rebar nodes far outside do not stretch it.
  std::vector<std::uint8_t> flagged(std::max(nodes, 1), 0);
  std::int64_t elements = 0;
  int list[kMaxElementNodes];
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      element_nodes_(&e, &t, list);
      for (int k = 0; k < kTypeNodes[t - 1]; ++k)
        if (list[k] >= 1 && list[k] <= nodes) flagged[list[k] - 1] = 1;
      ++elements;
    }
  if (elements == 0) return;

  double low[3] = {1e300, 1e300, 1e300}, high[3] = {-1e300, -1e300, -1e300};
  std::int64_t n = 0;
  for (int i = 1; i <= nodes; ++i) {
    if (flagged[i - 1] == 0) continue;
    ++n;
    const double* x = node_x(i);
    for (int d = 0; d < 3; ++d) {
      low[d] = std::min(low[d], x[d]);
      high[d] = std::max(high[d], x[d]);
    }
  }
  double extent[3];
  for (int d = 0; d < 3; ++d) extent[d] = high[d] - low[d];
  // Cells about as many as nodes, each about L wide; a flat direction has one.
  const double volume = extent[0] * extent[1] * extent[2];
  // Edge of a cell holding one node on average. A flat or empty volume gives zero, and the grid
  // then has a single cell.
  const double l = volume > 0.0 ? std::cbrt(volume / static_cast<double>(n)) : 0.0;
  std::int64_t cells[3];
  for (int d = 0; d < 3; ++d) {
    const double c = l > 0.0 ? std::trunc(extent[d] / l) + 1.0 : 1.0;
    cells[d] = static_cast<std::int64_t>(std::min(c, 1e6));
  }
  // Trims the axes with the most cells, ties together. A cube of side 10 with 1000 nodes starts
  // with 11 cells per axis, 1331 in all, and ends with 10 per axis.
  while (cells[0] * cells[1] * cells[2] > n) {
    const std::int64_t largest = std::max({cells[0], cells[1], cells[2]});
    for (std::int64_t& c : cells)
      if (c == largest) c = std::max<std::int64_t>(1, c - 1);
    if (largest == 1) break;
  }

  // Element boxes in cells; the scale shrinks while the list holds more
  // than five entries per node, but never below one cell per axis (a
  // tetrahedral mesh has more elements than five per node in one cell).
  std::int64_t used[3];
  double size[3];
  std::vector<std::int64_t> start;
  double scale = 1.0;
  // Gives the cell range covered by an element's box, and false when there is none. It reads the
  // current cell counts and sizes, so its answer holds only for the round that set them.
  const auto element_cells = [&](int e, int t, std::int64_t first[3], std::int64_t last[3]) {
    element_nodes_(&e, &t, list);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int k = 0; k < kTypeNodes[t - 1]; ++k) {
      if (list[k] < 1 || list[k] > nodes) continue;
      const double* x = node_x(list[k]);
      for (int d = 0; d < 3; ++d) {
        lo[d] = std::min(lo[d], x[d]);
        hi[d] = std::max(hi[d], x[d]);
      }
    }
    bool empty = false;
    for (int d = 0; d < 3; ++d) {
      const double a = size[d] > 0.0 ? std::trunc((lo[d] - low[d]) / size[d]) + 1.0 : 1.0;
      const double b = size[d] > 0.0 ? std::trunc((hi[d] - low[d]) / size[d]) + 1.0 : 1.0;
      // The limits keep the conversion to integers in range and the indices inside the grid.
      first[d] = static_cast<std::int64_t>(std::max(1.0, std::min(a, 1e15)));
      last[d] = static_cast<std::int64_t>(std::min(static_cast<double>(used[d]), std::max(b, 0.0)));
      if (last[d] < first[d]) empty = true;
    }
    return !empty;
  };
  std::int64_t entries = 0;
  for (int round = 0; round < 200; ++round) {
    for (int d = 0; d < 3; ++d) {
      // Coarser cells mean fewer cells per element and so a shorter list.
      used[d] = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::trunc(cells[d] * scale)));
      size[d] = extent[d] / static_cast<double>(used[d]);
    }
    entries = 0;
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
        std::int64_t a[3], b[3];
        if (element_cells(e, t, a, b)) entries += (b[0] - a[0] + 1) * (b[1] - a[1] + 1) * (b[2] - a[2] + 1);
      }
    if (entries <= 5 * n || (used[0] == 1 && used[1] == 1 && used[2] == 1)) break;
    scale *= 0.9;
  }
  const std::int64_t total_cells = used[0] * used[1] * used[2];
  start.assign(total_cells + 1, 0);
  // Takes indices from 1 and returns a number from 0, running fastest along the first axis: in a
  // grid of 10 by 10 by 10, (3, 2, 1) is cell 12.
  const auto cell_number = [&](std::int64_t i, std::int64_t j, std::int64_t k) {
    return (k - 1) * used[0] * used[1] + (j - 1) * used[0] + (i - 1);
  };
  // Calls fn(element, type, cell) for every cell of every candidate, in
  // entry order (types 1 to 9, elements in index order).
  const auto for_each_entry = [&](auto&& fn) {
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
        std::int64_t a[3], b[3];
        if (!element_cells(e, t, a, b)) continue;
        for (std::int64_t k = a[2]; k <= b[2]; ++k)
          for (std::int64_t j = a[1]; j <= b[1]; ++j)
            for (std::int64_t i = a[0]; i <= b[0]; ++i) fn(e, t, cell_number(i, j, k));
      }
  };
  // Counts are stored one place ahead so that the running sum turns them into start offsets:
  // counts 2, 0, 3 become 0, 2, 2, 5. The last value is the list length.
  for_each_entry([&](int, int, std::int64_t cell) { ++start[cell + 1]; });
  for (std::int64_t c = 0; c < total_cells; ++c) start[c + 1] += start[c];
  // Each cell is filled from its end: its candidates in reverse entry order.
  std::vector<std::int64_t> fill(start.begin() + 1, start.end());
  std::vector<Candidate> candidates(static_cast<std::size_t>(std::max<std::int64_t>(entries, 1)));
  // Second walk over the same entries, which must match the counting walk exactly. The reverse
  // order decides which host a node on a shared face gets: the element listed last is tested
  // first.
  for_each_entry([&](int e, int t, std::int64_t cell) { candidates[--fill[cell]] = {e, t}; });

  for (int r = 1; r <= rebar_nodes; ++r) {
    const int fe = rebar_node_int(r, rebar_node_i::fe_node);
    if (fe < 1 || fe > nodes) continue;
    const double* x = node_x(fe);
    std::int64_t c[3];
    bool outside = false;
    for (int d = 0; d < 3; ++d) {
      // A flat direction has no cell size, so only a point exactly in that plane counts as inside.
      c[d] = size[d] > 0.0 ? cell_of(x[d], low[d], high[d], size[d], used[d]) : (x[d] == low[d] ? 1 : 0);
      if (c[d] < 1 || c[d] > used[d]) outside = true;
    }
    // A node outside the grid, or one that no candidate contains, keeps its host fields as they
    // were.
    if (outside) continue;
    const std::int64_t cell = cell_number(c[0], c[1], c[2]);
    for (std::int64_t s = start[cell]; s < start[cell + 1]; ++s) {
      const Candidate& h = candidates[s];
      double xi[4];
      element_global_to_local(h.e, h.type, x, xi, 0.0);
      if (!rebar_point_inside(h.type, xi)) continue;
      using namespace rebar_node_i;
      // The second set of fields keeps the initial host, while the force transfer may later change
      // the first set as the node slides.
      rebar_node_int(r, host_element) = rebar_node_int(r, host_element_0) = h.e;
      rebar_node_int(r, host_type) = rebar_node_int(r, host_type_0) = h.type;
      rebar_node_int(r, host_part) = element_part(h.e, h.type);
      for (int k = 0; k < 4; ++k)
        rebar_node_real(r, rebar_node_r::xi + k) = rebar_node_real(r, rebar_node_r::xi_0 + k) = xi[k];
      break;
    }
  }
}

// Links each node to the bars' far ends, keeps only the nodes that can bend, and then sets the
// starting velocities.
void init_rebar_nodes() {
  using namespace rebar_node_i;
  namespace nr = rebar_node_r;
  for (int b = 1; b <= rebar_state.rebar_bar_count; ++b) {
    if (rebar_bar_int(b, rebar_bar_i::bending) == 0) continue;
    const double y0 = load_curve(rebar_bar_int(b, rebar_bar_i::curve), 0.0);
    const int ends[2] = {rebar_bar_int(b, rebar_bar_i::node_1), rebar_bar_int(b, rebar_bar_i::node_2)};
    for (int j = 0; j < 2; ++j) {
      const int r = ends[j], other = ends[1 - j];
      if (r <= 0 || other <= 0) continue;
      // Where two bending bars meet, the later one supplies the hinge's modulus, yield stress and
      // diameter.
      rebar_node_real(r, nr::bend_modulus) = rebar_bar_real(b, rebar_bar_r::young_modulus);
      rebar_node_real(r, nr::bend_yield) = y0;
      rebar_node_real(r, nr::bend_diameter) = rebar_bar_real(b, rebar_bar_r::diameter);
      if (rebar_node_int(r, neighbour_1) == 0) {
        rebar_node_int(r, neighbour_1) = other;
      } else if (rebar_node_int(r, neighbour_2) == 0) {
        rebar_node_int(r, neighbour_2) = other;
      } else {
        // A third bar makes the bending plane ambiguous. The mark -1 is neither free nor a valid
        // link, so any further bar ends up here too.
        rebar_node_int(r, neighbour_1) = -1;
      }
    }
  }
  rebar_state.bend_node_count = 0;
  for (int r = 1; r <= rebar_state.rebar_node_count; ++r) {
    // Only a node with exactly two bending bars keeps its links; bar ends and junctions lose them.
    if (rebar_node_int(r, neighbour_1) == -1 || rebar_node_int(r, neighbour_2) == 0) {
      rebar_node_int(r, neighbour_1) = 0;
      rebar_node_int(r, neighbour_2) = 0;
      continue;
    }
    ++rebar_state.bend_node_count;
    // The initial angle is the stress-free reference, so a bar that is bent from the start carries
    // no moment.
    rebar_node_real(r, nr::bend_angle) =
        rebar_turn_angle(rebar_node_int(r, fe_node), rebar_node_int(rebar_node_int(r, neighbour_1), fe_node),
                         rebar_node_int(rebar_node_int(r, neighbour_2), fe_node), nullptr, nullptr);
  }
  // An embedded node moves with its host from the first step on: it starts
  // with the host's velocity there, and the bars' kinetic energy of the
  // start (the first row of the histories, before any velocity update) is
  // that of these velocities, as every later step's is.
  for (int p = 1; p <= rebar_state.rebar_part_count; ++p) rebar_part_real(p, rebar_part_r::kinetic_energy) = 0.0;
  for (int r = 1; r <= rebar_state.rebar_node_count; ++r) {
    const int fe = rebar_node_int(r, fe_node);
    double* v = pool_r + ip_node_velo + 3 * std::int64_t{fe - 1};
    const int e = rebar_node_int(r, host_element);
    // Writes straight into the nodal velocity store; a node without a host keeps the velocity
    // already there.
    if (e != 0) element_point_velocity(e, rebar_node_int(r, host_type), &rebar_node_real(r, nr::xi), v);
    rebar_part_real(rebar_node_int(r, rebar_part), rebar_part_r::kinetic_energy) +=
        0.5 * pool_r[ip_node_mass + fe - 1] * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  }
}

// Returns how far the bar turns at node n, from 0 when straight to pi when folded back, and hands
// out the unit leg vectors if asked. A leg without length stays a zero vector and gives 0.
double rebar_turn_angle(int n, int a, int b, double* pa_out, double* pb_out) {
  const double* xn = node_x(n);
  const double* xa = node_x(a);
  const double* xb = node_x(b);
  double pa[3], pb[3];
  for (int d = 0; d < 3; ++d) {
    pa[d] = xa[d] - xn[d];
    pb[d] = xb[d] - xn[d];
  }
  const double la = std::sqrt(pa[0] * pa[0] + pa[1] * pa[1] + pa[2] * pa[2]);
  const double lb = std::sqrt(pb[0] * pb[0] + pb[1] * pb[1] + pb[2] * pb[2]);
  if (la > 0.0)
    for (double& v : pa) v /= la;
  if (lb > 0.0)
    for (double& v : pb) v /= lb;
  const double c[3] = {pa[1] * pb[2] - pa[2] * pb[1], pa[2] * pb[0] - pa[0] * pb[2], pa[0] * pb[1] - pa[1] * pb[0]};
  // Rounding could lift the sine just above 1, where the arc sine is undefined.
  const double s = std::min(1.0, std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
  double theta = std::asin(s);
  // The arc sine alone covers only turns up to a right angle. Legs 60 degrees apart have a
  // positive dot product, so 60 becomes a turn of 120 degrees.
  if (pa[0] * pb[0] + pa[1] * pb[1] + pa[2] * pb[2] > 0.0) theta = 3.141592653589793 - theta;
  if (pa_out != nullptr) std::copy_n(pa, 3, pa_out);
  if (pb_out != nullptr) std::copy_n(pb, 3, pb_out);
  return theta;
}
