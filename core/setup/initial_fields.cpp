/*
 * Gives the integration points of the solid elements their starting damage, yield stress and
 * stress from stored input commands. setup_initial_fields runs the set-up steps in a fixed order;
 * a step reads its commands, selects elements by flagged nodes, by faces or by part, and changes
 * the point values through the element accessors. The random steps can then spread values over a
 * radius: selected elements go into an ElementList, build_grid sorts them into cells, a search
 * pass fills a buffer and a second pass writes it back. The damage curves and the random yield
 * stress share one history variable, so the later step decides its final value.
 */
#include "core/setup/initial_fields.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/grid_layout.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/setup/given_stresses.h"
#include "core/setup/setup_phases.h"
#include "core/records/random_draws.h"
#include "core/setup/initial_state_materials.h"
#include "core/records/setup_records.h"

namespace {

using namespace initial_state;



constexpr int kLabelWidth = 30;

// Points sampled per element type: the first n_c integration points (the
// corner points of the hexahedra).
constexpr int kSampledPoints[kSolidTypeCount] = {1, 8, 4, 8, 4, 8, 6, 6, 6};

// Element types count from 1 here, while the tables per type start at 0; hence the t - 1 in every
// table access.
int type_count(int t) { return model_counts.element_type_counts[t - 1]; }

void coord_of_point(int e, int t, int k, double* x) { ip_coord_(&e, &t, &k, x); }
double volume_of_element(int e, int t) { return element_volume_(&e, &t); }
double volume_of_point(int e, int t, int k) { return ip_volume_(&e, &t, &k); }

// Node flags for mark_entity_nodes: one entry per node and one per face.
std::vector<std::int32_t> node_flag_array() {
  // Faces follow the nodes in the same array, so the flag of node i is at i - 1. The extra entry
  // keeps the array from being empty in a model without nodes.
  return std::vector<std::int32_t>(static_cast<std::size_t>(model_counts.node_count) + model_counts.face_count + 1, 0);
}

// Whether the first `n` nodes of the element are all flagged.
bool nodes_flagged(int e, int t, int n, const std::vector<std::int32_t>& flags) {
  // Room for the largest element; only the first n entries are tested. Callers pass the full node
  // count for random volume damage and the corner count for function damage, so the second ignores
  // mid-side nodes.
  int nodes[kMaxElementNodes] = {};
  element_nodes_(&e, &t, nodes);
  for (int j = 0; j < n; ++j)
    if (nodes[j] < 1 || flags[nodes[j] - 1] != 1) return false;
  return true;
}

// Curve or function user ID of a command into its store index; an unknown ID
// is an input error of the command at the given field.
int curve_index(int code, int k, int line, int field, int id) {
  // Index 0 means "not found", which is why callers can also use 0 for "no curve given".
  const int index = curve_u2i_search(id);
  if (index == 0) input_error(code, k, line, field, kMessageInvalidCurveId, 1);
  return index;
}

// Flags the nodes of the entity of a random or function-defined damage
// command (types 2, 6, 7, 8, 9); unknown entities are input errors of the
// command, an unknown material selects nothing.
void flag_entity(int code, int k, int type, int id, std::vector<std::int32_t>& flags) {
  // The array is shared by all commands of a step, so the flags of the previous command must be
  // cleared or its entity would stay selected.
  std::fill(flags.begin(), flags.end(), 0);
  if (type != ENTITY_MATERIAL && type != ENTITY_PART && type != ENTITY_PART_SET && type != ENTITY_GEOMETRY_SET &&
      type != ENTITY_GEOMETRY)
    input_error(code, k, 1, 1, kMessageInvalidEntityType, 1);
  // Type and ID are copied because mark_entity_nodes gets variables it can change: the ID is read
  // back below, where -1 marks an unknown entity. The caller's own values stay as entered for the
  // error and the report.
  int selected_type = type;
  int selected_id = id;
  mark_entity_nodes(flags.data(), selected_type, selected_id, 0);
  if (selected_id != -1 || type == ENTITY_MATERIAL) return;
  const int message = type == ENTITY_PART        ? kMessageInvalidPartId
                      : type == ENTITY_PART_SET  ? kMessageInvalidPartSetId
                      : type == ENTITY_GEOMETRY_SET ? kMessageInvalidGeometrySetId
                                                 : kMessageInvalidGeometryId;
  input_error(code, k, 1, 2, message, 1);
}

// The string is built from exactly 20 characters, so it does not depend on a terminating null in
// the buffer.
std::string entity_name(int type) {
  char name[20];
  entity_type_name(type, name);
  return std::string(name, 20);
}

// The random commands: three integers (entity type, entity ID, cid) and four
// reals (A, B, D_max, R) per command.
struct RandomDamageCommand {
  // cid is the user ID as entered and curve the store index found for it; curve stays 0 without a
  // curve, and that value switches off the writing of the yield-stress variable.
  int type = 0, id = 0, cid = 0, curve = 0;
  double a = 0.0, b = 0.0, d_max = 0.0, radius = 0.0;
};

RandomDamageCommand read_random_damage(int code, int k) {
  // Integers and reals of a command are stored apart, so these positions differ from the field
  // numbers in error messages: cid is integer 3 here but field 7 of the input line, and B is real
  // 2 but field 4.
  const std::int64_t si = setup_records::int_stride(code, 3);
  const std::int64_t sr = setup_records::real_stride(code, 4);
  RandomDamageCommand c;
  c.type = setup_records::int_at(code, si, k, 1);
  c.id = setup_records::int_at(code, si, k, 2);
  c.cid = setup_records::int_at(code, si, k, 3);
  c.a = setup_records::real_at(code, sr, k, 1);
  c.b = setup_records::real_at(code, sr, k, 2);
  c.d_max = setup_records::real_at(code, sr, k, 3);
  c.radius = setup_records::real_at(code, sr, k, 4);
  return c;
}

// ------------------------------------------------- the neighbourhood grid

// A uniform grid over the centroids of listed elements: cells of edge at
// least the given size, each listing its elements as (index, type) pairs.
struct ElementGrid {
  // Cell (ix, iy, iz) has the linear index ix + n[0] * (iy + n[1] * iz), with x running fastest.
  // An element is listed once, in the cell of its centroid, so its points may lie in neighbouring
  // cells.
  double lo[3] = {0, 0, 0};
  double cell[3] = {0, 0, 0};
  int n[3] = {1, 1, 1};
  // The starts count pairs, not integers: cell c owns the pairs head[c] to head[c + 1] - 1, and
  // pair number `at` sits at entries[2 * at] and entries[2 * at + 1].
  std::vector<std::int32_t> head;   // cells + 1 starts into `entries`
  std::vector<std::int32_t> entries;  // (element, type) pairs
};

// Zero-based cell index of coordinate x along one axis, clamped to the grid
// (a degenerate axis or a value that is not finite gives 0 or n - 1).
int axis_cell(double x, double lo, double cell, int n) {
  // The negated comparisons also catch NaN, and the upper bound is tested in double before the
  // cast, so a huge quotient cannot overflow the int. With lo = 0, cell = 2 and n = 4, x = 5 gives
  // cell 2, x = 9 is clamped to 3 and x = -1 to 0.
  if (!(cell > 0.0)) return 0;
  const double r = std::floor((x - lo) / cell);
  if (!(r >= 0.0)) return 0;
  if (r >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<int>(r);
}

// Builds the grid for the listed elements with centroid box [lo, hi], the
// listed count m and the smallest cell size `radius`.
ElementGrid build_grid(const std::vector<std::int32_t>& listed, const double lo[3], const double hi[3],
                       double radius) {
  ElementGrid g;
  // The list must not be empty, as the cell size below divides by m; both callers test this first.
  const std::int64_t m = static_cast<std::int64_t>(listed.size() / 2);
  const double largest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // The margin keeps centroids on the box faces inside the grid and gives a flat box a small
  // thickness, so its volume is not zero as long as one side has length.
  const double pad = 0.001 * largest;
  double extent[3];
  for (int j = 0; j < 3; ++j) {
    g.lo[j] = lo[j] - pad;
    extent[j] = (hi[j] + pad) - g.lo[j];
  }
  // The cube root aims at about one element per cell, and the radius is the lower bound so that a
  // few rings of cells cover the search distance. A padded box of 10 x 10 x 1 with 100 elements
  // gives 1; a radius of 2 raises that to 2.
  const double h = std::max(std::cbrt(extent[0] * extent[1] * extent[2] / static_cast<double>(m)), radius);
  // Cells stay about as many as the elements: a flat or thin box with a
  // small cell would otherwise ask for a huge grid. A larger cell keeps
  // every neighbour within reach.
  const double cell_limit = 8.0 * static_cast<double>(m) + 64.0;
  // If h is not positive, for instance with all centroids in one spot and no positive radius, the
  // box size or 1 takes its place, so that the layout never gets a zero cell size.
  grid_layout(extent, h > 0.0 ? h : std::max(largest, 1.0), cell_limit, g.n, g.cell);
  const std::int64_t cells = std::int64_t{g.n[0]} * g.n[1] * g.n[2];
  // Counting sort in three steps: count the elements per cell one place ahead, sum the counts to
  // starts, then place the pairs. Elements in cells 0, 2 and 2 of three cells give the counts 0,
  // 1, 0, 2 and the starts 0, 1, 1, 3; cell 1 is empty because its start equals the next one.
  g.head.assign(static_cast<std::size_t>(cells) + 1, 0);
  std::vector<std::int32_t> cell_of(static_cast<std::size_t>(m));
  for (std::int64_t i = 0; i < m; ++i) {
    double c[3];
    element_centroid(listed[2 * i], listed[2 * i + 1], c);
    const int ix = axis_cell(c[0], g.lo[0], g.cell[0], g.n[0]);
    const int iy = axis_cell(c[1], g.lo[1], g.cell[1], g.n[1]);
    const int iz = axis_cell(c[2], g.lo[2], g.cell[2], g.n[2]);
    cell_of[i] = static_cast<std::int32_t>(ix + std::int64_t{g.n[0]} * (iy + std::int64_t{g.n[1]} * iz));
    ++g.head[cell_of[i] + 1];
  }
  for (std::int64_t c = 0; c < cells; ++c) g.head[c + 1] += g.head[c];
  g.entries.assign(listed.size(), 0);
  // A moving copy of the starts, since head itself must stay unchanged for the later look-ups.
  // Elements of one cell keep their order in the list.
  std::vector<std::int32_t> fill(g.head.begin(), g.head.end() - 1);
  for (std::int64_t i = 0; i < m; ++i) {
    const std::int32_t at = fill[cell_of[i]]++;
    g.entries[2 * at] = listed[2 * i];
    g.entries[2 * at + 1] = listed[2 * i + 1];
  }
  return g;
}

// Listed elements with a running centroid box.
struct ElementList {
  std::vector<std::int32_t> pairs;
  // Sum of all integration points of the listed elements, not just the sampled ones. It sizes the
  // buffers that for_each_grid_point indexes by slot, so it must grow by the same kTypePoints that
  // the visit loops over.
  std::int64_t points = 0;
  // The inverted start values let the first centroid set both ends of the box.
  double lo[3] = {1e300, 1e300, 1e300};
  double hi[3] = {-1e300, -1e300, -1e300};

  void add(int e, int t) {
    pairs.push_back(e);
    pairs.push_back(t);
    points += kTypePoints[t - 1];
    double c[3];
    element_centroid(e, t, c);
    for (int j = 0; j < 3; ++j) {
      lo[j] = std::min(lo[j], c[j]);
      hi[j] = std::max(hi[j], c[j]);
    }
  }
};

// Visits every point of every element of the grid in the fixed order of the
// search and write passes: cells, elements of a cell, points of an element.
template <typename Visit>
void for_each_grid_point(const ElementGrid& g, Visit&& visit) {
  const std::int64_t cells = static_cast<std::int64_t>(g.head.size()) - 1;
  // The slot is a running number over all visited points. Two passes over the same unchanged grid
  // give a point the same slot, which is the only link between a buffered value and its point.
  std::int64_t slot = 0;
  for (std::int64_t c = 0; c < cells; ++c)
    for (std::int32_t at = g.head[c]; at < g.head[c + 1]; ++at) {
      const int e = g.entries[2 * at], t = g.entries[2 * at + 1];
      for (int k = 1; k <= kTypePoints[t - 1]; ++k) visit(c, e, t, k, slot++);
    }
}

// Every point of the elements listed in the cells lo .. hi (zero-based,
// inclusive, per axis).
template <typename Visit>
void for_each_point_in_cells(const ElementGrid& g, const int lo[3], const int hi[3], Visit&& visit) {
  for (int iz = lo[2]; iz <= hi[2]; ++iz)
    for (int iy = lo[1]; iy <= hi[1]; ++iy)
      for (int ix = lo[0]; ix <= hi[0]; ++ix) {
        const std::int64_t c = ix + std::int64_t{g.n[0]} * (iy + std::int64_t{g.n[1]} * iz);
        for (std::int32_t at = g.head[c]; at < g.head[c + 1]; ++at) {
          const int e = g.entries[2 * at], t = g.entries[2 * at + 1];
          for (int k = 1; k <= kTypePoints[t - 1]; ++k) visit(e, t, k);
        }
      }
}

// Squared, so that the callers compare with the squared radius and need no root per pair of
// points.
double distance2(const double* a, const double* b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// Cells of the cell c (zero-based, linear) and its neighbours `below` cells
// down and `above` cells up along each axis, clamped to the grid.
void cell_range(const ElementGrid& g, const int i[3], int below, int above, int lo[3], int hi[3]) {
  for (int j = 0; j < 3; ++j) {
    // The clamping lets the callers loop over the range without testing indices, also for cells at
    // the edge of the grid.
    lo[j] = std::max(0, i[j] - below);
    hi[j] = std::min(g.n[j] - 1, i[j] + above);
  }
}

void cell_indices_of(const ElementGrid& g, std::int64_t c, int i[3]) {
  // Inverse of the linear index: with n = (4, 3, 2), c = 17 gives (1, 1, 1), and 1 + 4 * (1 + 3 *
  // 1) is 17 again.
  i[0] = static_cast<int>(c % g.n[0]);
  i[1] = static_cast<int>((c / g.n[0]) % g.n[1]);
  i[2] = static_cast<int>(c / (std::int64_t{g.n[0]} * g.n[1]));
}

// Raises every point of the listed elements to the largest damage within
// the radius (write pass after a full search pass, so the order of the
// points does not matter); `surface_only` limits the search to the points
// with a selected external face and the neighbouring cells, as the surface
// command does.
template <typename HasFace>
void raise_to_neighbourhood_max(const ElementList& list, const RandomDamageCommand& c, bool surface_only,
                                HasFace&& has_selected_face) {
  const ElementGrid g = build_grid(list.pairs, list.lo, list.hi, c.radius);
  std::vector<double> buffer(static_cast<std::size_t>(list.points));
  const double r2 = c.radius * c.radius;
  for_each_grid_point(g, [&](std::int64_t cell, int e, int t, int k, std::int64_t slot) {
    double& best = buffer[slot];
    // Starting from the point's own damage means that the search can only raise a point, never
    // lower it.
    best = ip_damage(e, t, k);
    int lo[3], hi[3], i[3];
    double x[3];
    coord_of_point(e, t, k, x);
    if (surface_only) {
      // A point without a selected face keeps its own damage in the buffer, so the write pass
      // changes its damage by zero.
      if (!has_selected_face(e, t, k)) return;
      // The surface search starts from the cell that lists the element, that is the cell of its
      // centroid, and looks one cell to each side.
      cell_indices_of(g, cell, i);
      cell_range(g, i, 1, 1, lo, hi);
    } else {
      // The volume search starts from the cell of the point itself, which may differ from the one
      // listing its element. The wider range allows for neighbours whose points are near while
      // their centroids are farther off.
      for (int j = 0; j < 3; ++j) i[j] = axis_cell(x[j], g.lo[j], g.cell[j], g.n[j]);
      cell_range(g, i, 2, 3, lo, hi);
    }
    for_each_point_in_cells(g, lo, hi, [&](int eq, int tq, int kq) {
      const double dq = ip_damage(eq, tq, kq);
      // The cheap test comes first: coordinates and distance are worked out only for points that
      // could raise the value.
      if (!(dq > best)) return;
      double xq[3];
      coord_of_point(eq, tq, kq, xq);
      if (distance2(x, xq) <= r2) best = dq;
    });
  });
  // Writing during the search would let a maximum travel beyond the radius. With points at 0, 1
  // and 2, radius 1 and damage 0.8 at the last, the middle one rises to 0.8, and the first would
  // then copy it from a source 2 away.
  for_each_grid_point(g, [&](std::int64_t, int e, int t, int k, std::int64_t slot) {
    // The accessor adds damage, so the difference to the present value is passed to arrive at the
    // buffered maximum.
    add_ip_damage(e, t, k, buffer[slot] - ip_damage(e, t, k));
    // The curve is read again at the raised damage and replaces the value stored when the sample
    // was drawn.
    if (c.curve != 0) set_ip_history_var_c(e, t, k, load_curve(c.curve, buffer[slot]));
  });
}

// Damage sample of a point: added, and the curve value of it stored in the
// yield-stress variable.
void apply_sample(int e, int t, int k, double d, int curve) {
  add_ip_damage(e, t, k, d);
  if (curve != 0) set_ip_history_var_c(e, t, k, load_curve(curve, d));
}

void report_random_damage(int k, const RandomDamageCommand& c, bool& heading) {
  // The flag belongs to the caller because commands with A or D_max of zero are skipped without a
  // report: the heading goes with the first command reported, which need not be command 1.
  if (!heading) {
    echo_label("[ INITIAL DAMAGE RANDOM ]", 25);
    echo_blank_line();
    heading = true;
  }
  echo_int(report_label("COMMAND ID"), k, kLabelWidth, 1);
  echo_text(report_label("Entity type"), entity_name(c.type), kLabelWidth);
  echo_int(report_label("Entity ID"), c.id, kLabelWidth, 1);
  echo_real(report_label("A"), c.a, kLabelWidth);
  echo_real(report_label("B"), c.b, kLabelWidth);
  echo_real(report_label("D_max"), c.d_max, kLabelWidth);
  echo_real(report_label("R"), c.radius, kLabelWidth);
  echo_int(report_label("cid"), c.cid, kLabelWidth, 1);
  echo_blank_line();
}

}  // namespace

std::vector<std::int32_t> command_part_set_members(int code, int k, int line, int field, int set_id) {
  const int size = part_set_size(set_id);
  if (size < 0) input_error(code, k, line, field, kMessageInvalidPartSetId, 1);
  // At least one entry is allocated so that the call below has a real buffer even for an empty
  // set; the list is then cut to the number actually returned, which may be zero.
  std::vector<std::int32_t> members(static_cast<std::size_t>(std::max(size, 1)), 0);
  int count = 0;
  part_set_members(members.data(), count, set_id, 0, static_cast<int>(members.size()));
  members.resize(static_cast<std::size_t>(std::max(count, 0)));
  return members;
}

// ------------------------------------------------------------- samplers

double random_surface_sample(double area, double a, double b, double d_max) {
  random_surface_first_draw();
  const float u = random_uniform();
  // A draw of 1 would take the logarithm of zero; it stands for unlimited strength and so for no
  // damage.
  if (u == 1.0f) return 0.0;
  // Weibull strength scaled by area: for positive B, a larger face gives a lower strength and more
  // damage. With A = 0.5, B = 1, area 1 and u = 0.5 the strength is 0.5 * 0.693 = 0.347 and the
  // damage 0.653; a D_max of 0.6 would cut it to 0.6.
  const double strength = a * std::pow(-std::log(1.0 - static_cast<double>(u)) / area, 1.0 / b);
  const double d = 1.0 - strength;
  // Strengths of 1 or more give no damage. The negated test also turns NaN into 0, as from a zero
  // area together with a draw of 0.
  if (!(d > 0.0)) return 0.0;
  return d < d_max ? d : d_max;
}

// --------------------------------------------------- random damage, volume

void setup_initial_damage_random() {
  const int commands = setup_records::count(kCodeInitialDamageRandom);
  if (commands == 0) return;
  set_message_context(0, 0, 0, 0);
  std::vector<std::int32_t> flags = node_flag_array();
  bool heading = false;
  for (int k = 1; k <= commands; ++k) {
    RandomDamageCommand c = read_random_damage(kCodeInitialDamageRandom, k);
    // The curve is looked up before the skip below, so an unknown ID is reported even for a
    // command that has no effect.
    if (c.cid != 0) c.curve = curve_index(kCodeInitialDamageRandom, k, 1, 7, c.cid);
    if (c.a == 0.0 || c.d_max == 0.0) continue;
    flag_entity(kCodeInitialDamageRandom, k, c.type, c.id, flags);
    ElementList list;
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= type_count(t); ++e) {
        if (!nodes_flagged(e, t, kTypeNodes[t - 1], flags)) continue;
        // Only a command with a radius needs the list; without one, the centroids are not
        // computed.
        if (c.radius != 0.0) list.add(e, t);
        // The element volume is shared equally among the sampled points, so 8 points in a volume
        // of 8 get 1 each. The random numbers are drawn in the order type, element, point; another
        // loop order would hand the samples to other points.
        const double v = volume_of_element(e, t) / kSampledPoints[t - 1];
        for (int p = 1; p <= kSampledPoints[t - 1]; ++p)
          apply_sample(e, t, p, random_sample(v, c.a, c.b, c.d_max), c.curve);
      }
    if (c.radius != 0.0 && !list.pairs.empty())
      raise_to_neighbourhood_max(list, c, false, [](int, int, int) { return true; });
    report_random_damage(k, c, heading);
  }
}

// -------------------------------------------------- random damage, surface

void setup_initial_damage_surface_random() {
  const int commands = setup_records::count(kCodeDamageSurfaceRandom);
  if (commands == 0) return;
  set_message_context(0, 0, 0, 0);
  std::vector<std::int32_t> flags = node_flag_array();
  const int faces = model_counts.face_count;
  // Indexed by the face number from 1; entry 0 is unused.
  std::vector<std::int32_t> selected(static_cast<std::size_t>(faces) + 1, 0);
  const bool split = model_counts.split_group_count > 0 && !named_array_empty(POOL_I, named_slot::ip_split_face_neigh);
  for (int k = 1; k <= commands; ++k) {
    RandomDamageCommand c = read_random_damage(kCodeDamageSurfaceRandom, k);
    if (c.cid != 0) c.curve = curve_index(kCodeDamageSurfaceRandom, k, 1, 7, c.cid);
    if (c.a == 0.0 || c.d_max == 0.0) continue;
    // B is the Weibull modulus of the strength; 0 has no distribution.
    if (c.b == 0.0) input_error(kCodeDamageSurfaceRandom, k, 1, 4, kMessageValueMustBePositive, 1);
    flag_entity(kCodeDamageSurfaceRandom, k, c.type, c.id, flags);
    std::fill(selected.begin(), selected.end(), 0);
    for (int f = 1; f <= faces; ++f) {
      if (pool_i[ip_face_ext + f - 1] != 1) continue;
      // In a model with split groups, a face with a recorded split neighbour is left out although
      // it is marked external.
      if (split && pool_i[ip_split_face_neigh + f - 1] != 0) continue;
      const std::int32_t* rec = pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1);
      // A zero fourth node marks a triangle, so a record 5, 9, 12, 0 is tested on three nodes
      // only. The face counts as selected when all its corners are flagged.
      const int corners = rec[3] == 0 ? 3 : 4;
      bool all = true;
      for (int j = 0; j < corners; ++j) all = all && rec[j] >= 1 && flags[rec[j] - 1] == 1;
      selected[f] = all ? 1 : 0;
    }
    const auto selected_faces = [&](int e, int t, int p, int out[3], double shares[3]) {
      // Fills the external faces of the point and their areas, then counts the selected ones. Face
      // slots can hold numbers outside 1 to faces, so the range is tested before `selected` is
      // read, here and in the sampling loop below.
      ip_external_faces(e, t, p, out, shares);
      int n = 0;
      for (int j = 0; j < 3; ++j)
        if (out[j] >= 1 && out[j] <= faces && selected[out[j]] == 1) ++n;
      return n;
    };
    ElementList list;
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= type_count(t); ++e) {
        // One sampled point on a selected face is enough to put the element on the list, and it is
        // added once however many points qualify.
        bool listed = false;
        for (int p = 1; p <= kSampledPoints[t - 1]; ++p) {
          int face[3] = {0, 0, 0};
          double share[3] = {0, 0, 0};
          if (selected_faces(e, t, p, face, share) == 0) continue;
          // A point at an edge or corner can touch several selected faces. Each gets its own draw
          // and the largest damage counts, not the sum: 0.2 and 0.35 give 0.35.
          double largest = 0.0;
          for (int j = 0; j < 3; ++j)
            if (face[j] >= 1 && face[j] <= faces && selected[face[j]] == 1)
              largest = std::max(largest, random_surface_sample(share[j], c.a, c.b, c.d_max));
          // The curve value is stored even for a zero sample, so an undamaged surface point still
          // gets the yield stress that belongs to damage 0.
          if (c.curve != 0) set_ip_history_var_c(e, t, p, load_curve(c.curve, largest));
          if (largest != 0.0) add_ip_damage(e, t, p, largest);
          listed = true;
        }
        if (listed && c.radius != 0.0) list.add(e, t);
      }
    if (c.radius != 0.0 && !list.pairs.empty())
      raise_to_neighbourhood_max(list, c, true, [&](int e, int t, int p) {
        int face[3] = {0, 0, 0};
        double share[3] = {0, 0, 0};
        return selected_faces(e, t, p, face, share) > 0;
      });
  }
}

// ------------------------------------------------- damage from a function

void setup_initial_damage_function() {
  const int commands = setup_records::count(kCodeDamageFunction);
  if (commands == 0) return;
  std::vector<std::int32_t> flags = node_flag_array();
  const std::int64_t si = setup_records::int_stride(kCodeDamageFunction, 3);
  for (int k = 1; k <= commands; ++k) {
    const int type = setup_records::int_at(kCodeDamageFunction, si, k, 1);
    const int id = setup_records::int_at(kCodeDamageFunction, si, k, 2);
    const int fid = setup_records::int_at(kCodeDamageFunction, si, k, 3);
    // A command without a function has nothing to evaluate: an input error,
    // as an unknown ID is.
    const int function = curve_index(kCodeDamageFunction, k, 1, 3, fid);
    flag_entity(kCodeDamageFunction, k, type, id, flags);
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= type_count(t); ++e) {
        if (!nodes_flagged(e, t, kTypeCorners[t - 1], flags)) continue;
        for (int p = 1; p <= kTypePoints[t - 1]; ++p) {
          double x[3];
          coord_of_point(e, t, p, x);
          // The function gets the position through these shared variables, not through its
          // argument, which is a constant 0; they must therefore be set for each point just before
          // the evaluation.
          set_position_variables(x, x);
          add_ip_damage(e, t, p, load_curve(function, 0.0));
        }
      }
    // No command is skipped in this step, so command 1 always carries the heading.
    if (k == 1) {
      echo_label("[ INITIAL DAMAGE FUNCTION ]", 27);
      echo_blank_line();
    }
    echo_int(report_label("COMMAND ID"), k, kLabelWidth, 1);
    echo_text(report_label("Entity type"), entity_name(type), kLabelWidth);
    echo_int(report_label("Entity ID"), id, kLabelWidth, 1);
    echo_int(report_label("fid"), fid, kLabelWidth, 1);
    echo_blank_line();
  }
}

// --------------------------------------------------- random yield stress

YieldStressCommand find_yield_stress_command(int part) {
  const int code = kCodeYieldStressRandom;
  const std::int64_t si = setup_records::int_stride(code, 2);
  const std::int64_t sr = setup_records::real_stride(code, 6);
  const int user_id = part_i2u(part);
  // Returned unchanged if no command holds the part.
  YieldStressCommand found;
  std::vector<std::int32_t> members;
  for (int k = 1; k <= setup_records::count(code); ++k) {
    const int type = setup_records::int_at(code, si, k, 1);
    const int id = setup_records::int_at(code, si, k, 2);
    bool holds = false;
    if (type == ENTITY_PART) {
      if (part_u2i(id, 0) == 0) input_error(code, k, 1, 2, kMessageInvalidPartId, 1);
      holds = id == user_id;
    } else if (type == ENTITY_PART_SET) {
      members = command_part_set_members(code, k, 1, 2, id);
      holds = std::find(members.begin(), members.end(), user_id) != members.end();
    } else {
      input_error(code, k, 1, 1, kMessageInvalidEntityType, 1);
    }
    // The first command that holds the part wins and ends the search, so later commands for the
    // same part have no effect on it.
    if (!holds) continue;
    found.command = k;
    found.s0 = setup_records::real_at(code, sr, k, 1);
    found.m = setup_records::real_at(code, sr, k, 2);
    found.lower = setup_records::real_at(code, sr, k, 3);
    found.upper = setup_records::real_at(code, sr, k, 4);
    // An upper bound of 0 means "not given" and becomes a value too large to limit anything.
    if (found.upper == 0.0) found.upper = 1e20;
    found.radius = setup_records::real_at(code, sr, k, 5);
    // A Weibull modulus of 0 has no distribution (the value divides by it).
    if (found.s0 != 0.0 && found.m == 0.0) input_error(code, k, 1, 4, kMessageValueMustBePositive, 1);
    return found;
  }
  return found;
}

void setup_initial_yield_stress_random() {
  if (setup_records::count(kCodeYieldStressRandom) == 0) return;
  // The command of each part, found once (parts are few, elements many).
  std::vector<YieldStressCommand> of_part(static_cast<std::size_t>(model_counts.part_count) + 1);
  // Tells a part already looked up from one still open, since "no command" is a valid result too
  // and should not start the search again.
  std::vector<char> known(of_part.size(), 0);
  const auto command_of = [&](int e, int t) -> const YieldStressCommand& {
    const int p = element_part(e, t);
    // Elements whose part number is out of range share entry 0, which holds an empty command. The
    // returned references stay valid because of_part never changes its size.
    const std::size_t i = p >= 1 && p < static_cast<int>(of_part.size()) ? static_cast<std::size_t>(p) : 0;
    if (!known[i]) {
      of_part[i] = i == 0 ? YieldStressCommand{} : find_yield_stress_command(p);
      known[i] = 1;
    }
    return of_part[i];
  };
  ElementList list;
  double radius_max = 0.0;
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= type_count(t); ++e) {
      const YieldStressCommand& c = command_of(e, t);
      // Tested before the strength, so an element whose command has a radius is listed even when
      // s0 is 0 and nothing is drawn for it.
      if (c.radius != 0.0) {
        list.add(e, t);
        radius_max = std::max(radius_max, c.radius);
      }
      if (c.s0 == 0.0) continue;
      for (int p = 1; p <= kTypePoints[t - 1]; ++p) {
        const double v = volume_of_point(e, t, p);
        const float u = random_uniform();
        double value = 0.0;
        if (u != 0.0f) {
          // Small volumes give high values for positive m. With s0 = 300, m = 10 and u = 0.5, a
          // volume of 1 gives 300 * 0.964 = 289; a volume of 0.001 gives 577, which an upper bound
          // of 350 would cut to 350.
          value = c.s0 * std::pow(-std::log(1.0 - static_cast<double>(u)) / v, 1.0 / c.m);
          if (!(value == value)) value = c.upper;  // a point without volume
          value = std::max(c.lower, std::min(c.upper, value));
        }
        set_ip_history_var_c(e, t, p, value);
      }
    }
  if (list.pairs.empty()) return;
  // One grid serves all parts, so its cells are sized by the largest radius; smaller radii are
  // then covered by the same ring of neighbouring cells.
  const ElementGrid g = build_grid(list.pairs, list.lo, list.hi, radius_max);
  std::vector<double> buffer(static_cast<std::size_t>(list.points));
  for_each_grid_point(g, [&](std::int64_t cell, int e, int t, int k, std::int64_t slot) {
    // The radius is that of the point's own part, so parts with different commands can share the
    // grid.
    const double r2 = command_of(e, t).radius * command_of(e, t).radius;
    const int part = element_part(e, t);
    double& best = buffer[slot];
    best = get_ip_history_var_c(e, t, k);
    double x[3];
    coord_of_point(e, t, k, x);
    int i[3], lo[3], hi[3];
    cell_indices_of(g, cell, i);
    cell_range(g, i, 1, 1, lo, hi);
    for_each_point_in_cells(g, lo, hi, [&](int eq, int tq, int kq) {
      // Values do not spread across part borders, even where the parts lie within the radius of
      // each other.
      if (element_part(eq, tq) != part) return;
      const double value = get_ip_history_var_c(eq, tq, kq);
      // The weakest neighbour counts here, the reverse of the damage search, which looks for the
      // largest value. The results are buffered for the same reason: a minimum must not be passed
      // on from point to point.
      if (!(value < best)) return;
      double xq[3];
      coord_of_point(eq, tq, kq, xq);
      if (distance2(x, xq) <= r2) best = value;
    });
  });
  for_each_grid_point(g, [&](std::int64_t, int e, int t, int k, std::int64_t slot) {
    set_ip_history_var_c(e, t, k, buffer[slot]);
  });
}

// ------------------------------------------------ stress from functions

void setup_initial_stress_function() {
  const int code = kCodeStressFunction;
  const int commands = setup_records::count(code);
  if (commands == 0) return;
  const std::int64_t si = setup_records::int_stride(code, 9);
  // Indexed by the internal part number from 1, while the commands give user IDs; it is cleared
  // for each command.
  std::vector<char> in_list(static_cast<std::size_t>(model_counts.part_count) + 1, 0);
  for (int k = 1; k <= commands; ++k) {
    const int type = setup_records::int_at(code, si, k, 1);
    const int id = setup_records::int_at(code, si, k, 2);
    int function[6];
    for (int j = 0; j < 6; ++j) {
      const int fid = setup_records::int_at(code, si, k, 3 + j);
      // A function ID of 0 leaves that stress component as it is.
      function[j] = fid != 0 ? curve_index(code, k, 1, 3 + j, fid) : 0;
    }
    const int mode = setup_records::int_at(code, si, k, 9);
    std::fill(in_list.begin(), in_list.end(), 0);
    if (type == ENTITY_PART) {
      const int p = part_u2i(id, 0);
      if (p >= 1 && p <= model_counts.part_count) in_list[p] = 1;
    } else if (type == ENTITY_PART_SET) {
      for (const std::int32_t member : command_part_set_members(code, k, 1, 2, id)) {
        const int p = part_u2i(member, 0);
        if (p >= 1 && p <= model_counts.part_count) in_list[p] = 1;
      }
    }
    for (int t = 1; t <= kSolidTypeCount; ++t)
      for (int e = 1; e <= type_count(t); ++e) {
        const int p = element_part(e, t);
        if (p < 1 || p > model_counts.part_count || !in_list[p]) continue;
        for (int q = 1; q <= kTypePoints[t - 1]; ++q) {
          double x[3];
          coord_of_point(e, t, q, x);
          set_position_variables(x, x);
          double s[6];
          // The present stress is read first because all six components are written back together;
          // those without a function must keep their values.
          get_ip_stress(e, t, q, s);
          for (int j = 0; j < 6; ++j) {
            if (function[j] == 0) continue;
            const double f = load_curve(function[j], 0.0);
            // A stress that is not a number would run on as NaN.
            if (!std::isfinite(f)) {
              char text[200];
              std::snprintf(text, sizeof text,
                            "function %d gives the stress %g at point %d of element %d (%g, %g, %g)",
                            setup_records::int_at(code, si, k, 3 + j), f, q, solid_element_i2u(e, t), x[0], x[1],
                            x[2]);
              input_error_text(code, k, 1, 3 + j, text);
            }
            // Mode 1 adds, mode 2 keeps whichever has the larger magnitude, and any other mode
            // replaces. From a stress of -50 and a function value of 30 they give -20, -50 and 30;
            // a value of -80 would win in mode 2.
            if (mode == 1)
              s[j] += f;
            else if (mode == 2) {
              if (std::abs(f) > std::abs(s[j])) s[j] = f;
            } else {
              s[j] = f;
            }
          }
          set_given_point_stress(t, e, q, s, code, k);
        }
      }
  }
}

// ------------------------------------------------------ the phase's step

void setup_initial_fields() {
  // The order matters: the yield stress step overwrites what damage curves stored in the shared
  // history variable, and the surface damage and yield stress steps both call random_uniform, so
  // swapping them would change the samples of a given model.
  setup_initial_damage_random();
  setup_initial_damage_surface_random();
  setup_initial_damage_function();
  if (setup_records::count(kCodeStateHaz) > 0) setup_initial_state_haz();
  setup_initial_yield_stress_random();
  setup_initial_stress_function();
  if (setup_records::count(kCodeMaterialDirection) > 0) setup_initial_material_direction();
}
