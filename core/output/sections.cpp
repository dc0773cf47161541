#include "core/output/sections.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/elements/element_forces.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/coordinate_systems.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/geometry_queries.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/sampling_points.h"
#include "core/records/entity_selection.h"
#include "core/records/phase_states.h"
#include "core/records/setup_records.h"
#include "ext/gpu/public/gpu_output_bridge.h"

namespace {

constexpr int kTitleLength = 160;
constexpr int kGridCells = 20;
// Face normals within this cosine of the plane normal lie in the plane.
constexpr double kInPlane = 0.8;

struct SectionCommand {
  int id = 0;
  int entity_type = 0;
  int entity_id = 0;
  int csys_id = 0;
  double radius = 0.0;
  int sampling = 0;  // 0: face mode
  std::string_view title;
};

SectionCommand read_command(int k) {
  using namespace setup_records;
  const std::int64_t si = int_stride(kCodeOutputSection, 5);
  const std::int64_t sr = real_stride(kCodeOutputSection, 1);
  SectionCommand c;
  c.id = int_at(kCodeOutputSection, si, k, 1);
  c.entity_type = int_at(kCodeOutputSection, si, k, 2);
  c.entity_id = int_at(kCodeOutputSection, si, k, 3);
  c.csys_id = int_at(kCodeOutputSection, si, k, 4);
  c.radius = real_at(kCodeOutputSection, sr, k, 1);
  const int s = int_at(kCodeOutputSection, si, k, 5);
  c.sampling = s == 0 ? kDefaultSamplingCount : (s == -1 ? 0 : s);
  c.title = text_at(kCodeOutputSection, kTitleLength, k);
  return c;
}

std::int32_t* section_ints(int k) { return pool_i + ip_section_idata + std::int64_t{kSectionRecordInts} * (k - 1); }
double* section_reals(int k) { return pool_r + ip_section_rdata + std::int64_t{kSectionRecordReals} * (k - 1); }

struct Plane {
  double o[3], e1[3], e2[3], n[3];
};

Plane section_plane(const SectionCommand& c) {
  Plane p{};
  int type = 0;
  double w[3];
  get_csys(c.csys_id, 1, kCodeOutputSection, type, p.o, p.e1, p.e2, p.n, w);
  return p;
}

void node_position(int node, double* x) {
  const double* c = pool_r + ip_node_coord + 3 * std::int64_t{node - 1};
  x[0] = c[0];
  x[1] = c[1];
  x[2] = c[2];
}

// ------------------------------------------------------------ sampling mode

// The elements of the entity that the plane cuts (and, with a radius, whose
// last node lies within it), in ascending user ID.
std::vector<SamplingElement> cut_elements(const SectionCommand& c, const Plane& p) {
  std::vector<SamplingElement> cut;
  for_each_entity_element(c.entity_type, c.entity_id, kCodeOutputSection,
                          [&](int e, int type, const int* nodes, int count) {
                            bool above = false, below = false;
                            double last_radius = 0.0;
                            for (int k = 0; k < count; ++k) {
                              double x[3], d[3];
                              node_position(nodes[k], x);
                              for (int j = 0; j < 3; ++j) d[j] = x[j] - p.o[j];
                              const double h = dot_product(d, p.n);
                              above = above || h >= 0.0;
                              below = below || h <= 0.0;
                              last_radius = std::sqrt(std::max(0.0, dot_product(d, d) - h * h));
                            }
                            if (!above || !below) return;
                            if (c.radius != 0.0 && !(last_radius <= c.radius)) return;
                            cut.push_back(SamplingElement{e, type, {0.0, 0.0}, {0.0, 0.0}});
                          });
  sort_by_user_id(cut);
  return cut;
}

// Without a radius: the connected group of cut elements around the element
// that owns the integration point nearest to the origin.
std::vector<SamplingElement> connected_group(const std::vector<SamplingElement>& cut, const Plane& p) {
  if (cut.empty()) return {};
  std::size_t seed = 0;
  double best = 0.0;
  bool have = false;
  for (std::size_t i = 0; i < cut.size(); ++i) {
    int e = cut[i].element, type = cut[i].type;
    for (int k = 1; k <= kTypePoints[type - 1]; ++k) {
      double x[3];
      ip_coord_(&e, &type, &k, x);
      const double d = (x[0] - p.o[0]) * (x[0] - p.o[0]) + (x[1] - p.o[1]) * (x[1] - p.o[1]) +
                       (x[2] - p.o[2]) * (x[2] - p.o[2]);
      if (!have || d < best) {
        best = d;
        seed = i;
        have = true;
      }
    }
  }
  // Position of each cut element in the list, per type.
  std::vector<std::vector<int>> where(kSolidTypeCount);
  for (int t = 1; t <= kSolidTypeCount; ++t)
    where[t - 1].assign(static_cast<std::size_t>(std::max(model_counts.element_type_counts[t - 1], 0)), -1);
  for (std::size_t i = 0; i < cut.size(); ++i) where[cut[i].type - 1][cut[i].element - 1] = static_cast<int>(i);
  std::vector<char> taken(cut.size(), 0);
  std::deque<std::size_t> queue{seed};
  taken[seed] = 1;
  std::vector<int> neighbours(2 * kElementNeighborMax);
  while (!queue.empty()) {
    const std::size_t i = queue.front();
    queue.pop_front();
    const int n = element_neighbor_list(cut[i].element, cut[i].type, neighbours.data(), kElementNeighborMax);
    for (int j = 0; j < n; ++j) {
      const int e = neighbours[2 * j], type = neighbours[2 * j + 1];
      if (!is_solid_type(type) || e < 1 || e > static_cast<int>(where[type - 1].size())) continue;
      const int at = where[type - 1][e - 1];
      if (at < 0 || taken[at] != 0) continue;
      taken[at] = 1;
      queue.push_back(static_cast<std::size_t>(at));
    }
  }
  std::vector<SamplingElement> group;
  for (std::size_t i = 0; i < cut.size(); ++i)
    if (taken[i] != 0) group.push_back(cut[i]);
  return group;
}

// Cell (1 .. 20) of a coordinate in the occupancy grid.
int grid_cell(double value, double lo, double hi) {
  const double f = std::floor(kGridCells * (value - lo) / (hi - lo)) + 1.0;
  return static_cast<int>(std::clamp(f, 1.0, static_cast<double>(kGridCells)));
}

// Weight of one sampling point, shared out among the integration points
// nearest to it (1, 2, 3, 4, 6 or 8 of them share it evenly). A plane through
// the middle of an element layer lies as near to the points on both sides
// of it: each side takes half, so what varies linearly through the layer
// (the shear of a bent linear hexahedron, a stress wave) is taken at the
// plane, not at whichever side the rounding of the distances favours.
constexpr int kPointWeight = 24;
// A cell across the edge of the cut is sampled by this many points along
// each side; a whole cell is worth all of them.
constexpr int kEdgeSubdivision = 8;
constexpr int kCellWeight = kPointWeight * kEdgeSubdivision * kEdgeSubdivision;

struct SamplingResult {
  int found = 0;    // sampling points
  int entries = 0;  // their entries: one per nearest integration point
  int distinct = 0;
  double cell_area = 0.0;  // area of one weight unit
};

// Fills `entries` (four integers per point found) in pass 2.
SamplingResult sample_section(const SectionCommand& c, const Plane& p, double& spacing, int pass,
                              std::vector<std::int32_t>& entries) {
  SamplingResult r;
  std::vector<SamplingElement> selected = cut_elements(c, p);
  if (c.radius == 0.0) selected = connected_group(selected, p);
  if (selected.empty()) return r;
  double lo[2], hi[2];
  element_plane_boxes(selected, p.o, p.e1, p.e2, lo, hi);
  const double w1 = hi[0] - lo[0], w2 = hi[1] - lo[1];
  if (!(w1 > 0.0) || !(w2 > 0.0) || !std::isfinite(w1 * w2)) return r;

  bool occupied[kGridCells][kGridCells] = {};
  for (const SamplingElement& s : selected) {
    const int i0 = grid_cell(s.lo[0], lo[0], hi[0]), i1 = grid_cell(s.hi[0], lo[0], hi[0]);
    const int j0 = grid_cell(s.lo[1], lo[1], hi[1]), j1 = grid_cell(s.hi[1], lo[1], hi[1]);
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) occupied[i - 1][j - 1] = true;
  }

  if (pass == 1) spacing = std::sqrt(w1 * w2 / c.sampling);
  auto counts = [&](double spacing_now, double& c1, double& c2) {
    c1 = std::floor(w1 / spacing_now);
    c2 = std::floor(w2 / spacing_now);
  };
  auto grid_points = [&](double spacing_now) {
    double c1, c2;
    counts(spacing_now, c1, c2);
    return (c1 + 2.0) * (c2 + 2.0);
  };
  double c1 = 0.0, c2 = 0.0;
  int entry_count = 0;
  // The point at surface coordinates (u, v): the selected element that holds
  // it (-1 for none) and its position.
  auto locate = [&](double u, double v, double* x) {
    if (!occupied[grid_cell(u, lo[0], hi[0]) - 1][grid_cell(v, lo[1], hi[1]) - 1]) return -1;
    for (int a = 0; a < 3; ++a) x[a] = p.o[a] + u * p.e1[a] + v * p.e2[a];
    return locate_sampling_point(selected, x, u, v);
  };
  // The entries of a point in element `at` standing for `weight` units,
  // shared among its nearest integration points.
  auto add_point = [&](int at, const double* x, int weight) {
    const SamplingElement& s = selected[static_cast<std::size_t>(at)];
    int nearest[kMaxElementPoints];
    // More equally near points than weight units (coinciding points of a
    // degenerate element) would get weight 0, which ends the list: the first
    // ones share the point.
    const int m = std::min(nearest_integration_points(s.element, s.type, x, nearest), weight);
    entry_count += m;
    if (pass == 2)
      for (int i = 0; i < m; ++i)
        entries.insert(entries.end(), {s.element, s.type, nearest[i], weight / m + (i < weight % m ? 1 : 0)});
  };
  auto scan = [&](double spacing_now) {
    counts(spacing_now, c1, c2);
    entries.clear();
    entry_count = 0;
    int found = 0;
    const int n1 = static_cast<int>(c1), n2 = static_cast<int>(c2);
    const double du = w1 / (c1 + 2.0), dv = w2 / (c2 + 2.0);
    // Whether each cell corner lies in the cut, found once for the cells
    // that share it (-1: not looked at yet).
    std::vector<std::int8_t> corner(static_cast<std::size_t>(n1 + 3) * static_cast<std::size_t>(n2 + 3), -1);
    auto corner_in = [&](int i, int j) {
      std::int8_t& in = corner[static_cast<std::size_t>(i) * static_cast<std::size_t>(n2 + 3) + static_cast<std::size_t>(j)];
      if (in < 0) {
        double x[3];
        in = locate(lo[0] + i * du, lo[1] + j * dv, x) >= 0 ? 1 : 0;
      }
      return in == 1;
    };
    // Each cell of the c1 + 2 by c2 + 2 over the box has its point in the
    // middle. A cell whose middle and corners all lie in the cut counts
    // whole; one across the cut's edge counts by the points of a finer
    // grid inside it that lie in the cut, so the edge of a cut that does
    // not fill the box (axes turned in the plane) is followed to a fraction
    // of a cell.
    for (int i = 0; i <= n1 + 1; ++i) {
      for (int j = 0; j <= n2 + 1; ++j) {
        double x[3];
        const int at = locate(lo[0] + (i + 0.5) * du, lo[1] + (j + 0.5) * dv, x);
        if (at >= 0) ++found;
        const int corners = corner_in(i, j) + corner_in(i + 1, j) + corner_in(i, j + 1) + corner_in(i + 1, j + 1);
        if (at >= 0 && corners == 4) {
          add_point(at, x, kCellWeight);
          continue;
        }
        if (at < 0 && corners == 0) continue;
        // The finer points stand on a sheared lattice: each row is shifted
        // by an eighth of a column, so no two of them lie on a line along
        // the axes or a diagonal. An edge of the cut at 45 degrees runs
        // through cell corners, and would otherwise pass through a whole
        // diagonal of points whose side only rounding decides.
        for (int a = 0; a < kEdgeSubdivision; ++a)
          for (int b = 0; b < kEdgeSubdivision; ++b) {
            const double along = (a + (b + 0.5) / kEdgeSubdivision) / kEdgeSubdivision;
            const int in = locate(lo[0] + (i + along) * du, lo[1] + (j + (b + 0.5) / kEdgeSubdivision) * dv, x);
            if (in >= 0) add_point(in, x, kPointWeight);
          }
      }
    }
    return found;
  };
  const double max_points = 16.0 * c.sampling + 10000.0;
  r.found = refine_sampling_grid(spacing, c.sampling, max_points, grid_points, scan);
  r.entries = entry_count;
  // The grid has c1 + 2 by c2 + 2 cells over the box; a whole cell is
  // kCellWeight units, so the areas of the cells in the cut sum to its area.
  r.cell_area = w1 * w2 / ((c1 + 2.0) * (c2 + 2.0)) / kCellWeight;
  return r;
}

// ---------------------------------------------------------------- face mode

struct FacePatch {
  std::vector<std::int32_t> faces;     // ascending
  std::vector<std::int32_t> nodes;     // ascending
  std::vector<std::int32_t> elements;  // (index, type) pairs, ascending user ID
};

// The element on the face's first side (0 when the face has no element
// there) or on its second side.
bool face_element(int f, int side, int& e, int& type) {
  const int first = pool_i[ip_face_2 + f - 1];
  const int end = pool_i[ip_face_2 + f];
  const int s = first + side;
  if (s >= end) return false;
  e = pool_i[ip_face_3 + 2 * std::int64_t{s - 1}];
  type = pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1];
  return is_solid_type(type);
}

// Unit normal of a face pointing out of its first element (the face table
// keeps normals of external faces only): from the corners, turned away from
// the element's centroid.
struct FaceNormal {
  double n[3];
  const double* data() const { return n; }
};
FaceNormal face_normal_of(int f) {
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  double x[4][3];
  const int corners = nodes[3] > 0 ? 4 : 3;
  for (int k = 0; k < corners; ++k) node_position(nodes[k], x[k]);
  double a[3], b[3];
  for (int j = 0; j < 3; ++j) {
    a[j] = corners == 4 ? x[2][j] - x[0][j] : x[1][j] - x[0][j];
    b[j] = corners == 4 ? x[3][j] - x[1][j] : x[2][j] - x[0][j];
  }
  FaceNormal normal{};
  cross_product(a, b, normal.n);
  double length = 0.0;
  normalize_vector(normal.n, length);
  int e = 0, type = 0;
  if (face_element(f, 0, e, type)) {
    double centre[3] = {0.0, 0.0, 0.0}, inside[3], d[3];
    for (int k = 0; k < corners; ++k)
      for (int j = 0; j < 3; ++j) centre[j] += x[k][j] / corners;
    element_centroid(e, type, inside);
    for (int j = 0; j < 3; ++j) d[j] = centre[j] - inside[j];
    if (dot_product(d, normal.n) < 0.0)
      for (double& c : normal.n) c = -c;
  }
  return normal;
}

// Distance from the point to the face: the nearest point of its corner
// triangles.
double face_distance(int f, const double* point) {
  int nodes[kMaxFaceNodes];
  face_nodes(f, nodes);
  double x[4][3];
  const int corners = nodes[3] > 0 ? 4 : 3;
  for (int k = 0; k < corners; ++k) node_position(nodes[k], x[k]);
  double height = 0.0, best = 1e20;
  point_triangle_distance(x[0], x[1], x[2], point, height, best);
  if (corners == 4) point_triangle_distance(x[0], x[2], x[3], point, height, best);
  return best;
}

FacePatch face_patch(const Plane& p) {
  FacePatch patch;
  const int face_count = model_counts.face_count;
  if (face_count <= 0) return patch;
  int seed = 0;
  double best = 0.0;
  for (int f = 1; f <= face_count; ++f) {
    if (pool_i[ip_face_ext + f - 1] != 0) continue;
    if (!(std::fabs(dot_product(face_normal_of(f).data(), p.n)) >= kInPlane)) continue;
    const double d = face_distance(f, p.o);
    if (seed == 0 || d < best) {
      seed = f;
      best = d;
    }
  }
  if (seed == 0) return patch;

  std::vector<char> in_patch(static_cast<std::size_t>(face_count), 0);
  std::vector<char> node_flag(static_cast<std::size_t>(model_counts.node_count), 0);
  std::deque<int> queue{seed};
  in_patch[seed - 1] = 1;
  std::vector<int> around(256);
  while (!queue.empty()) {
    const int f = queue.front();
    queue.pop_front();
    int nodes[kMaxFaceNodes];
    face_nodes(f, nodes);
    for (int k = 0; k < kMaxFaceNodes; ++k)
      if (nodes[k] > 0) node_flag[nodes[k] - 1] = 1;
    for (int k = 0; k < 4; ++k) {
      if (nodes[k] <= 0) continue;
      const int n = node_faces(nodes[k], around.data(), static_cast<int>(around.size()));
      for (int j = 0; j < n; ++j) {
        const int g = around[j];
        if (g < 1 || g > face_count || in_patch[g - 1] != 0) continue;
        if (!(std::fabs(dot_product(face_normal_of(g).data(), p.n)) > kInPlane)) continue;
        in_patch[g - 1] = 1;
        queue.push_back(g);
      }
    }
  }
  std::vector<SamplingElement> sides;
  std::vector<std::vector<char>> seen(kSolidTypeCount);
  for (int t = 1; t <= kSolidTypeCount; ++t)
    seen[t - 1].assign(static_cast<std::size_t>(std::max(model_counts.element_type_counts[t - 1], 0)), 0);
  for (int f = 1; f <= face_count; ++f) {
    if (in_patch[f - 1] == 0) continue;
    patch.faces.push_back(f);
    int e = 0, type = 0;
    const int side = dot_product(face_normal_of(f).data(), p.n) > 0.0 ? 0 : 1;
    if (!face_element(f, side, e, type)) continue;
    if (e < 1 || e > static_cast<int>(seen[type - 1].size()) || seen[type - 1][e - 1] != 0) continue;
    seen[type - 1][e - 1] = 1;
    sides.push_back(SamplingElement{e, type, {0.0, 0.0}, {0.0, 0.0}});
  }
  sort_by_user_id(sides);
  for (const SamplingElement& s : sides) patch.elements.insert(patch.elements.end(), {s.element, s.type});
  for (int n = 1; n <= model_counts.node_count; ++n)
    if (node_flag[n - 1] != 0) patch.nodes.push_back(n);
  return patch;
}

// ------------------------------------------------------------------ report

void write_title_table(int count) {
  if (!history_output_on()) return;
  open_sampling_output(kSectionOutUnit, kSectionOutFile, count, [](int k, std::string_view& title, int& id) {
    const SectionCommand c = read_command(k);
    title = c.title;
    id = c.id;
  }, false);
}

void report_section(const SectionCommand& c, int points, int faces) {
  report_sampling_definition("SECTION ID", c.id, c.title, c.entity_type, c.entity_id, c.csys_id);
  if (c.sampling > 0)
    echo_int("  Number of sampling points   ", points, 30, 1);
  else
    echo_int("  Number of faces             ", faces, 30, 1);
  if ((c.sampling > 0 ? points : faces) == 0) report_cuts_nothing("Section", c.id);
  echo_blank_line();
}

}  // namespace

// ------------------------------------------------------------------- set-up

void setup_output_sections(int pass, PassCounts<4>& sizes) {
  const int count = setup_records::count(kCodeOutputSection);
  sizes = {0, 0, 0, 0};
  if (count <= 0) return;
  if (pass == 1) {
    write_title_table(count);
    echo_heading("[ OUTPUT SECTION ]");
    echo_blank_line();
  }
  for (int k = 1; k <= count; ++k) {
    const SectionCommand c = read_command(k);
    const int line = setup_records::first_data_line(kCodeOutputSection, kTitleLength, k);
    if (c.id < 1) input_error(kCodeOutputSection, k, line, 1, kMessageInvalidValue, 1);
    // A negative count other than -1 (face mode) asks for nothing sensible;
    // a count above the maximum would keep the grid search busy for hours.
    if (c.sampling < 0 || c.sampling > kMaxSamplingCount) input_error(kCodeOutputSection, k, line, 6, kMessageInvalidValue, 1);
    // A radius limits the cut around the origin: 0 (no limit) or more.
    if (!(std::isfinite(c.radius) && c.radius >= 0.0)) input_error(kCodeOutputSection, k, line, 5, kMessageInvalidValue, 1);
    const Plane p = section_plane(c);
    section_ints(k)[0] = c.id;
    if (c.sampling > 0) {
      double spacing = section_reals(k)[99];
      std::vector<std::int32_t> entries;
      const SamplingResult r = sample_section(c, p, spacing, pass, entries);
      double* reals = section_reals(k);
      reals[99] = spacing;
      reals[9] = r.cell_area;
      for (int j = 0; j < 3; ++j) {
        reals[j] = p.e1[j];
        reals[3 + j] = p.e2[j];
        reals[6 + j] = p.n[j];
      }
      int distinct = 0;
      if (pass == 2) {
        std::int32_t* ints = section_ints(k);
        distinct = store_sampling_entries(entries, r.entries, named_slot::ip_section_ip, ip_section_ip, sizes[3],
                                          ints[7], ints[8]);
        report_section(c, distinct, 0);
      }
      sizes[3] += r.entries;
    } else {
      const FacePatch patch = face_patch(p);
      if (pass == 2) {
        std::copy(patch.nodes.begin(), patch.nodes.end(), pool_i + ip_section_node + sizes[0]);
        std::copy(patch.elements.begin(), patch.elements.end(), pool_i + ip_section_element + 2 * sizes[1]);
        std::copy(patch.faces.begin(), patch.faces.end(), pool_i + ip_section_face + sizes[2]);
        std::int32_t* ints = section_ints(k);
        ints[1] = static_cast<std::int32_t>(sizes[0] + 1);
        ints[2] = static_cast<std::int32_t>(sizes[0] + patch.nodes.size());
        ints[3] = static_cast<std::int32_t>(sizes[1] + 1);
        ints[4] = static_cast<std::int32_t>(sizes[1] + patch.elements.size() / 2);
        ints[5] = static_cast<std::int32_t>(sizes[2] + 1);
        ints[6] = static_cast<std::int32_t>(sizes[2] + patch.faces.size());
        // Face mode keeps the plane's axes for the components of its rows.
        double* reals = section_reals(k);
        for (int j = 0; j < 3; ++j) {
          reals[j] = p.e1[j];
          reals[3 + j] = p.e2[j];
          reals[6 + j] = p.n[j];
        }
        report_section(c, 0, static_cast<int>(patch.faces.size()));
      }
      sizes[0] += static_cast<std::int64_t>(patch.nodes.size());
      sizes[1] += static_cast<std::int64_t>(patch.elements.size() / 2);
      sizes[2] += static_cast<std::int64_t>(patch.faces.size());
    }
  }
}

void setup_sections_stage() {
  const int count = setup_records::count(kCodeOutputSection);
  final_phase_state.section_count = count;
  if (count <= 0) return;
  db_extend_long("ip_section_idata", 0, std::int64_t{kSectionRecordInts} * count, "i");
  db_extend_long("ip_section_rdata", 0, std::int64_t{kSectionRecordReals} * count, "r");
  run_two_pass<4>("sections", setup_output_sections, [](const PassCounts<4>& n) {
    auto extend = [](const char* name, std::int64_t length) {
      if (length > 0) db_extend_long(name, 0, length, "i");
    };
    extend("ip_section_node", n[0]);
    extend("ip_section_element", 2 * n[1]);
    extend("ip_section_face", n[2]);
    extend("ip_section_ip", kSamplingEntryInts * n[3]);
    return true;
  });
}

// ------------------------------------------------------------------ output

void section_element_forces(int element, int type, double* forces) {
  switch (type) {
    case 2: element_forces_hexl(element, forces); break;
    case 4: element_forces_hexq(element, forces); break;
    case 6: element_forces_hexc(element, forces); break;
    default: break;
  }
}

namespace {

struct Resultant {
  double force[3] = {0.0, 0.0, 0.0};
  double moment[3] = {0.0, 0.0, 0.0};
  double area = 0.0;
  double centre[3] = {0.0, 0.0, 0.0};
  double u[3] = {0.0, 0.0, 0.0};  // first in-plane axis, unnormalised
  double v[3] = {0.0, 0.0, 0.0};  // normal, unnormalised
};

void add_cross(const double* a, const double* b, double* sum) {
  double c[3];
  cross_product(a, b, c);
  for (int j = 0; j < 3; ++j) sum[j] += c[j];
}

// The deformation gradient applied to a vector.
void apply_fmat(const double* f, const double* e, double* a) {
  a[0] = f[0] * e[0] + f[3] * e[1] + f[6] * e[2];
  a[1] = f[1] * e[0] + f[4] * e[1] + f[7] * e[2];
  a[2] = f[2] * e[0] + f[5] * e[1] + f[8] * e[2];
}

Resultant sampled_resultant(const std::int32_t* ints, const double* reals) {
  Resultant r;
  double weighted[3] = {0.0, 0.0, 0.0};
  const std::int32_t* entries = pool_i + ip_section_ip;
  for (int i = ints[7]; i <= ints[8]; ++i) {
    const std::int32_t* entry = entries + kSamplingEntryInts * std::int64_t{i - 1};
    if (entry[3] == 0) break;
    int e = entry[0], type = entry[1], k = entry[2];
    double s[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, x[3], f[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    global_ip_stress(e, type, k, s);
    ip_coord_(&e, &type, &k, x);
    get_ip_fmat(e, type, k, f);
    double a1[3], a2[3], m[3];
    apply_fmat(f, reals, a1);
    apply_fmat(f, reals + 3, a2);
    cross_product(a1, a2, m);
    double length = 0.0;
    normalize_vector(m, length);
    const double da = length * reals[9] * entry[3];
    const double t[3] = {s[0] * m[0] + s[3] * m[1] + s[5] * m[2], s[3] * m[0] + s[1] * m[1] + s[4] * m[2],
                         s[5] * m[0] + s[4] * m[1] + s[2] * m[2]};
    double tda[3];
    for (int j = 0; j < 3; ++j) {
      tda[j] = t[j] * da;
      r.force[j] += tda[j];
      weighted[j] += x[j] * da;
      r.u[j] += a1[j] * da;
      r.v[j] += m[j] * da;
    }
    add_cross(x, tda, r.moment);
    r.area += da;
  }
  if (r.area > 0.0) {
    for (int j = 0; j < 3; ++j) r.centre[j] = weighted[j] / r.area;
    // The moment about the centroid.
    double cf[3];
    cross_product(r.centre, r.force, cf);
    for (int j = 0; j < 3; ++j) r.moment[j] -= cf[j];
  }
  return r;
}

Resultant face_resultant(const std::int32_t* ints, const double* reals) {
  Resultant r;
  for (int i = ints[5]; i <= ints[6]; ++i) {
    const int f = pool_i[ip_section_face + i - 1];
    const double a = pool_r[ip_face_area + f - 1];
    const double* c = pool_r + ip_face_center + 3 * std::int64_t{f - 1};
    r.area += a;
    for (int j = 0; j < 3; ++j) r.centre[j] += a * c[j];
  }
  if (r.area > 0.0)
    for (int j = 0; j < 3; ++j) r.centre[j] /= r.area;
  const std::int32_t* first_node = pool_i + ip_section_node + (ints[1] - 1);
  const std::int32_t* end_node = pool_i + ip_section_node + ints[2];
  double forces[3 * kMaxElementNodes];
  int nodes[kMaxElementNodes];
  for (int i = ints[3]; i <= ints[4]; ++i) {
    int e = pool_i[ip_section_element + 2 * std::int64_t{i - 1}];
    int type = pool_i[ip_section_element + 2 * std::int64_t{i - 1} + 1];
    if (type != 2 && type != 4 && type != 6) continue;
    section_element_forces(e, type, forces);
    element_nodes_(&e, &type, nodes);
    for (int k = 0; k < kTypeNodes[type - 1]; ++k) {
      if (ints[2] < ints[1] || !std::binary_search(first_node, end_node, nodes[k])) continue;
      double x[3], d[3];
      node_position(nodes[k], x);
      for (int j = 0; j < 3; ++j) {
        d[j] = x[j] - r.centre[j];
        r.force[j] += forces[3 * k + j];
      }
      add_cross(d, forces + 3 * k, r.moment);
    }
  }
  // The fixed axes of the plane at set-up.
  for (int j = 0; j < 3; ++j) {
    r.u[j] = reals[j];
    r.v[j] = reals[6 + j];
  }
  return r;
}

double length3(const double* a) { return std::sqrt(dot_product(a, a)); }

}  // namespace

void write_sections() {
  const int count = final_phase_state.section_count;
  if (count <= 0 || named_array_empty(POOL_I, named_slot::ip_section_idata)) return;
  gpu_fetch_deformation_gradients();
  std::string line;
  line.reserve(320);
  const double time = run_clock.time;
  for (int k = 1; k <= count; ++k) {
    const std::int32_t* ints = section_ints(k);
    double* reals = section_reals(k);
    const Resultant r = ints[7] != 0 ? sampled_resultant(ints, reals) : face_resultant(ints, reals);
    double u1[3] = {r.u[0], r.u[1], r.u[2]}, nn[3] = {r.v[0], r.v[1], r.v[2]}, u2[3], length = 0.0;
    normalize_vector(u1, length);
    normalize_vector(nn, length);
    cross_product(nn, u1, u2);
    normalize_vector(u2, length);
    const double values[21] = {length3(r.force),
                               dot_product(r.force, u1),
                               dot_product(r.force, u2),
                               dot_product(r.force, nn),
                               length3(r.moment),
                               dot_product(r.moment, u1),
                               dot_product(r.moment, u2),
                               dot_product(r.moment, nn),
                               r.area,
                               r.centre[0],
                               r.centre[1],
                               r.centre[2],
                               u1[0],
                               u1[1],
                               u1[2],
                               u2[0],
                               u2[1],
                               u2[2],
                               nn[0],
                               nn[1],
                               nn[2]};
    reals[10] = values[1];
    reals[11] = values[2];
    reals[12] = values[3];
    reals[13] = values[0];
    reals[14] = values[5];
    reals[15] = values[6];
    reals[16] = values[7];
    reals[17] = values[4];
    if (!unit_is_open(kSectionOutUnit)) continue;
    line.clear();
    put_e(line, time, 13, 6);
    put_i(line, ints[0], 10);
    for (double value : values) put_e(line, value, 13, 5);
    write_line(kSectionOutUnit, line);
  }
}
