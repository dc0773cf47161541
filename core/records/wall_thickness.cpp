// Wall thickness of thin-walled parts, measured by rays from every surface
// face of a part to the opposite face of the same part, carried to the nodes
// and then to the elements; its copy into the material state of the models
// that read it; and the characteristic size axes of one element.
#include "core/records/wall_thickness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/grid_layout.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"
#include "core/mesh/tensor_math.h"
#include "core/records/entity_selection.h"
#include "core/records/phase_states.h"

namespace {

// Marks a thickness with no value yet. It is only assigned or passed through min, so the exact
// comparisons with it further down hold.
constexpr double kUndefined = 1e20;
constexpr int kDamageNeedingThickness = 14;  // parameter 80: the C-L regularize criterion
constexpr int kRings = 20;
constexpr int kFillSweeps = 20;
// Largest dot product of two unit face directions that still counts as facing: the directions must
// be at least about 114 degrees apart (arccos of -0.4).
constexpr double kFacingLimit = -0.4;

const std::int32_t* face_record(int f) { return pool_i + ip_face_1 + std::int64_t{kFaceRecord} * (f - 1); }
// The pairs of face f are numbered from face_first_pair(f) up to, but not including,
// face_end_pair(f); the end is the first pair of the next face.
int face_first_pair(int f) { return pool_i[ip_face_2 + f - 1]; }
int face_end_pair(int f) { return pool_i[ip_face_2 + f]; }
int pair_element(int s) { return pool_i[ip_face_3 + 2 * std::int64_t{s - 1}]; }
int pair_type(int s) { return pool_i[ip_face_3 + 2 * std::int64_t{s - 1} + 1]; }
int corner_count(int f) { return face_record(f)[3] == 0 ? 3 : 4; }

// Slots lie one after another in the pool, so the length is the distance to the start of the next
// slot.
std::int64_t int_length(int slot) { return pool_slots[POOL_I][slot + 1].first - pool_slots[POOL_I][slot].first; }

// The master of a split node copy (the node itself without splitting).
struct SplitMasters {
  const std::int32_t* n2m = nullptr;
  std::int64_t known = 0;
  int of(int node) const {
    if (n2m == nullptr || node < 1 || node > known || n2m[node - 1] < 1) return node;
    return n2m[node - 1];
  }
};

const double* node_xyz(int n) { return pool_r + ip_node_coord + 3 * std::int64_t{n - 1}; }

// Per-type offsets of the element ray minima (one value per element).
struct ElementValues {
  std::int64_t base[kSolidTypeCount + 1] = {};
  std::vector<double> values;
  ElementValues() {
    // Running sums of the type counts: with 10, 0 and 5 elements in the first three types, base
    // starts 0, 10, 10, 15, so element 2 of type 3 is value 11.
    for (int t = 1; t <= kSolidTypeCount; ++t) base[t] = base[t - 1] + model_counts.element_type_counts[t - 1];
    values.assign(static_cast<std::size_t>(base[kSolidTypeCount]), kUndefined);
  }
  double& at(int e, int t) { return values[static_cast<std::size_t>(base[t - 1] + e - 1)]; }
};

// Uniform grid of the eligible faces' centroids (cells numbered x fastest).
struct FaceGrid {
  double lo[3] = {0, 0, 0};
  double width[3] = {1, 1, 1};
  int n[3] = {1, 1, 1};
  // The faces of cell c are list[head[c]] up to list[head[c + 1] - 1]; head therefore has one
  // entry more than there are cells.
  std::vector<std::int32_t> head;
  std::vector<std::int32_t> list;

  int axis_cell(int j, double x) const {
    const double r = width[j] > 0.0 ? std::floor((x - lo[j]) / width[j]) : 0.0;
    // The negated test also catches NaN, which goes to cell 0. The upper limit is compared as a
    // double before the cast, so a huge coordinate cannot overflow the int. With lo 0, width 2 and
    // 5 cells, x = 7 gives cell 3, x = -1 cell 0 and x = 30 cell 4.
    if (!(r >= 0.0)) return 0;
    return r >= n[j] - 1 ? n[j] - 1 : static_cast<int>(r);
  }
  std::int64_t cell(int ix, int iy, int iz) const { return ix + std::int64_t{n[0]} * (iy + std::int64_t{n[1]} * iz); }
};

// Sorts the faces into cells by counting: one pass counts the faces per cell, running sums turn
// the counts into start positions, and a second pass places each face. Faces of one cell keep
// their order in eligible.
FaceGrid build_face_grid(const std::vector<std::int32_t>& eligible, const std::vector<double>& centroid,
                         const double lo[3], const double hi[3], double size) {
  FaceGrid g;
  double extent[3];
  for (int j = 0; j < 3; ++j) {
    g.lo[j] = std::isfinite(lo[j]) ? lo[j] : 0.0;
    extent[j] = hi[j] - lo[j];
  }
  // Cells of the largest face size; a grid far larger than the face count
  // (a part of very uneven faces) takes wider cells, which only widens the
  // rings. An axis along which the centroids are not finite (a state that
  // has run away) has one cell, in which every face is found.
  const double limit = 8.0 * static_cast<double>(eligible.size()) + 64.0;
  grid_layout(extent, size, limit, g.n, g.width);
  const std::int64_t cells = std::int64_t{g.n[0]} * g.n[1] * g.n[2];
  g.head.assign(static_cast<std::size_t>(cells) + 1, 0);
  std::vector<std::int64_t> cell_of(eligible.size());
  for (std::size_t i = 0; i < eligible.size(); ++i) {
    const double* c = &centroid[3 * std::int64_t{eligible[i] - 1}];
    cell_of[i] = g.cell(g.axis_cell(0, c[0]), g.axis_cell(1, c[1]), g.axis_cell(2, c[2]));
    // Counted one place further on, so that after the running sum head[c] is the start of cell c
    // and not its end.
    ++g.head[cell_of[i] + 1];
  }
  for (std::int64_t c = 0; c < cells; ++c) g.head[c + 1] += g.head[c];
  g.list.assign(eligible.size(), 0);
  // A copy of the starts that advances as faces are placed; head itself must keep the starts for
  // the searches.
  std::vector<std::int32_t> fill(g.head.begin(), g.head.end() - 1);
  for (std::size_t i = 0; i < eligible.size(); ++i) g.list[fill[cell_of[i]]++] = eligible[i];
  return g;
}

// Distance from o along d to face g, or 0 when the ray misses it.
double ray_hit(int g, const double* o, const double* d, const SplitMasters& masters) {
  const std::int32_t* rec = face_record(g);
  const double* c1 = node_xyz(masters.of(rec[0]));
  const double* c2 = node_xyz(masters.of(rec[1]));
  const double* c3 = node_xyz(masters.of(rec[2]));
  // Must start at 0, because point_in_projected_triangle sets hit only on success. It also leaves
  // b unset for a degenerate triangle, so b is read only after a hit.
  int hit = 0;
  double b[3];
  double natural[3] = {0, 0, 0};
  point_in_projected_triangle(c1, c2, c3, o, d, hit, b[0], b[1], b[2]);
  if (rec[3] == 0) {
    if (hit == 0) return 0.0;
    natural[0] = b[0], natural[1] = b[1], natural[2] = b[2];
  } else if (hit == 1) {
    // Turns the weights of corners 1, 2 and 3 into the quadrilateral's coordinates from -1 to 1:
    // corner 1 alone gives (-1, -1), corner 2 (1, -1) and corner 3 (1, 1).
    natural[0] = b[1] - b[0] + b[2];
    natural[1] = b[2] - b[0] - b[1];
  } else {
    const double* c4 = node_xyz(masters.of(rec[3]));
    // Second half of the quadrilateral, with corners in the order 3, 4, 1. The weights below
    // follow that order: corner 4 alone gives (-1, 1).
    point_in_projected_triangle(c3, c4, c1, o, d, hit, b[0], b[1], b[2]);
    if (hit == 0) return 0.0;
    natural[0] = b[0] - b[1] - b[2];
    natural[1] = b[0] + b[1] - b[2];
  }
  double h[3];
  face_point_coord(g, natural, h);
  const double v[3] = {o[0] - h[0], o[1] - h[1], o[2] - h[2]};
  return std::sqrt(dot_product(v, v));
}

// Every element of the part (user ID).
template <typename Visit>
void for_each_part_element(int part_id, Visit&& visit) {
  // The list is flat: element, type, element, type, so the loop advances by two.
  const std::vector<std::int32_t> pairs = part_element_pairs(part_id);
  for (std::size_t i = 0; i < pairs.size(); i += 2) visit(pairs[i], pairs[i + 1]);
}

// Smallest node thickness over the element's corners.
double corner_minimum(int e, int t, const std::vector<double>& thickness, const SplitMasters& masters) {
  int nodes[kMaxElementNodes] = {};
  element_nodes_(&e, &t, nodes);
  double m = kUndefined;
  for (int c = 0; c < kTypeCorners[t - 1]; ++c) {
    // The ray step stores thickness under the master node, so a split copy is looked up there. An
    // element with no valid corner returns 1e20.
    const int node = masters.of(nodes[c]);
    if (node >= 1 && node <= model_counts.node_count) m = std::min(m, thickness[node - 1]);
  }
  return m;
}

}  // namespace

// Slides the corners along n onto the plane through x and measures, for corners 1 and 2, how far x
// lies from the opposite edge relative to the triangle's height; the third coordinate is what
// remains to 1. The vector n must have unit length, or the shift by h misses the plane.
void point_in_projected_triangle(const double* p1, const double* p2, const double* p3, const double* x,
                                 const double* n, int& hit, double& b1, double& b2, double& b3) {
  double q[3][3];
  const double* p[3] = {p1, p2, p3};
  for (int i = 0; i < 3; ++i) {
    const double h = (p[i][0] - x[0]) * n[0] + (p[i][1] - x[1]) * n[1] + (p[i][2] - x[2]) * n[2];
    for (int j = 0; j < 3; ++j) q[i][j] = p[i][j] - h * n[j];
  }
  double e[3][3];
  for (int j = 0; j < 3; ++j) {
    // Edge i lies opposite corner i, so e[0] runs from corner 2 to corner 3.
    e[0][j] = q[2][j] - q[1][j];
    e[1][j] = q[0][j] - q[2][j];
    e[2][j] = q[1][j] - q[0][j];
  }
  double m[3], len = 0.0;
  cross_product(e[0], e[1], m);
  normalize_vector(m, len);
  const double area = 0.5 * len;
  double g[2][3];
  for (int i = 0; i < 2; ++i) {
    // Unit vector in the plane, normal to edge i and pointing from that edge towards corner i.
    cross_product(m, e[i], g[i]);
    double l = 0.0;
    normalize_vector(g[i], l);
  }
  const double l1 = std::sqrt(dot_product(e[0], e[0])), l2 = std::sqrt(dot_product(e[1], e[1]));
  // A degenerate projection is never hit: a face seen edge-on projects to a
  // segment, whose area is rounding noise (1e-16 of its squared size) rather
  // than 0, and whose coordinates would be noise divided by noise.
  const double size = dot_product(e[0], e[0]) + dot_product(e[1], e[1]) + dot_product(e[2], e[2]);
  // Written as negated comparisons so that NaN also leaves here, with hit and the coordinates
  // untouched.
  if (!(l1 > 0.0) || !(l2 > 0.0) || !(2.0 * area > 1.0e-9 * size)) return;
  const double h1 = 2.0 * area / l1, h2 = 2.0 * area / l2;
  const double d1[3] = {x[0] - q[0][0], x[1] - q[0][1], x[2] - q[0][2]};
  const double d2[3] = {x[0] - q[1][0], x[1] - q[1][1], x[2] - q[1][2]};
  // Example: corners (0, 0), (1, 0), (0, 1) and x = (0.25, 0.25). Edge 1 is 1.414 long, so h1 =
  // 0.707; the offset from corner 1 along g[0] is -0.354, which gives b1 = -0.5 + 1 = 0.5.
  // Likewise b2 = -0.75 + 1 = 0.25, and b3 = 0.25.
  b1 = dot_product(g[0], d1) / h1 + 1.0;
  b2 = dot_product(g[1], d2) / h2 + 1.0;
  b3 = 1.0 - b1 - b2;
  if (std::min({b1, b2, b3}) > -0.01 && std::max({b1, b2, b3}) < 1.01) hit = 1;
}

// Handles the parts one after another: collect the surface faces, shoot a ray from each, keep the
// smallest distance per corner node and per element, smooth and fill the node values, then choose
// the element value from both. The node arrays are reset for each part, while the element minima
// are kept over the whole run of the loop.
void compute_part_wall_thickness() {
  const int faces = model_counts.face_count;
  const int nn = model_counts.node_count;
  if (faces == 0 || nn == 0) return;
  SplitMasters masters;
  if (model_counts.split_group_count > 0 && !named_array_empty(POOL_I, named_slot::ip_split_n2m)) {
    masters.n2m = pool_i + ip_split_n2m;
    masters.known = int_length(named_slot::ip_split_n2m);
  }
  // The table of opposite faces is used only when it has an entry for every face, since it is
  // indexed by face below.
  const bool split_faces = masters.n2m != nullptr && int_length(named_slot::ip_split_face_neigh) >= faces;

  // 1. Unit normal and centroid of every face.
  std::vector<double> normal(3 * static_cast<std::size_t>(faces)), centroid(3 * static_cast<std::size_t>(faces));
  for (int f = 1; f <= faces; ++f) {
    const std::int32_t* rec = face_record(f);
    const double *c1 = node_xyz(rec[0]), *c2 = node_xyz(rec[1]), *c3 = node_xyz(rec[2]);
    double* nf = &normal[3 * std::int64_t{f - 1}];
    double* cf = &centroid[3 * std::int64_t{f - 1}];
    double u[3], v[3];
    if (rec[3] == 0) {
      for (int j = 0; j < 3; ++j) {
        u[j] = c2[j] - c1[j];
        v[j] = c3[j] - c1[j];
        cf[j] = (c1[j] + c2[j] + c3[j]) / 3.0;
      }
    } else {
      const double* c4 = node_xyz(rec[3]);
      for (int j = 0; j < 3; ++j) {
        // A quadrilateral takes the cross product of its diagonals, which uses all four corners
        // even when the face is warped and has the same sense as the triangle formula.
        u[j] = c3[j] - c1[j];
        v[j] = c4[j] - c2[j];
        cf[j] = (c1[j] + c2[j] + c3[j] + c4[j]) / 4.0;
      }
    }
    cross_product(u, v, nf);
    double len = 0.0;
    normalize_vector(nf, len);
  }

  // 2. Visit stamps and element ray minima.
  std::vector<std::int32_t> stamp(static_cast<std::size_t>(faces) + 1, 0);
  ElementValues ray_minimum;
  std::vector<double> direction(normal.size());
  std::vector<std::int32_t> face_flags(static_cast<std::size_t>(faces) + nn + 1);
  std::vector<double> thickness(static_cast<std::size_t>(nn)), work(static_cast<std::size_t>(nn));
  std::vector<std::int32_t> touched(static_cast<std::size_t>(nn)), counts(static_cast<std::size_t>(nn));
  std::vector<std::int32_t> eligible;

  for (int p = 1; p <= model_counts.part_count; ++p) {
    const int material = part_mat(p);
    const bool damage14 = material >= 1 && nint(mat_parm(material, 80)) == kDamageNeedingThickness;
    // Outside a forming run, only parts whose material has the criterion are measured; elements of
    // skipped parts are not written.
    if (!damage14 && final_phase_state.forming != 1) continue;
    int part_id = part_i2u(p);

    // 3.1 - 3.3 Eligible faces of the part.
    direction = normal;
    std::fill(face_flags.begin(), face_flags.end(), 0);
    std::fill(thickness.begin(), thickness.end(), kUndefined);
    std::fill(touched.begin(), touched.end(), 0);
    mark_entity_faces(face_flags.data(), ENTITY_PART, part_id, 0);
    eligible.clear();
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    double size = 0.0;
    for (int f = 1; f <= faces; ++f) {
      if (face_flags[f - 1] == 0) continue;
      const int first = face_first_pair(f), end = face_end_pair(f);
      // A face with two or more elements lies inside the part or between two parts. If the first
      // and last element belong to the same part it is no wall surface and is skipped. Between
      // parts 2 and 5, with the first element in part 2, the direction is reversed while part 2 is
      // measured and kept for part 5.
      if (end - first >= 2) {
        const int x = element_part(pair_element(first), pair_type(first));
        const int y = element_part(pair_element(end - 1), pair_type(end - 1));
        if (x == y) continue;
        if (x == p)
          for (int j = 0; j < 3; ++j) direction[3 * std::int64_t{f - 1} + j] = -direction[3 * std::int64_t{f - 1} + j];
      }
      if (split_faces) {
        const int twin = pool_i[ip_split_face_neigh + f - 1];
        // A face whose split-off opposite face belongs to the same part is a cut through the part,
        // not one of its walls, so it starts and receives no rays.
        if (twin >= 1 && twin <= faces && face_end_pair(twin) > face_first_pair(twin) &&
            element_part(pair_element(face_first_pair(twin)), pair_type(face_first_pair(twin))) == p)
          continue;
      }
      eligible.push_back(f);
      for (int j = 0; j < 3; ++j) {
        lo[j] = std::min(lo[j], centroid[3 * std::int64_t{f - 1} + j]);
        hi[j] = std::max(hi[j], centroid[3 * std::int64_t{f - 1} + j]);
      }
      size = std::max(size, pool_r[ip_face_size + f - 1]);
    }

    // 3.4 - 3.5 Rays from every eligible face, ring by ring.
    if (!eligible.empty()) {
      const FaceGrid grid = build_face_grid(eligible, centroid, lo, hi, size);
      for (const int f : eligible) {
        // Start point in natural coordinates: one third each for a triangle, the origin for a
        // quadrilateral.
        double natural[3] = {1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0};
        if (corner_count(f) == 4) natural[0] = natural[1] = natural[2] = 0.0;
        double o[3];
        face_point_coord(f, natural, o);
        const double* d = &direction[3 * std::int64_t{f - 1}];
        const int home[3] = {grid.axis_cell(0, o[0]), grid.axis_cell(1, o[1]), grid.axis_cell(2, o[2])};
        double shortest = kUndefined;
        // Ring r holds the cells whose largest index distance from the home cell is r. The search
        // stops after the first ring with a hit, once that ring is finished, and keeps the
        // smallest distance found. With no hit up to ring 20 the value stays 1e20.
        for (int r = 0; r <= kRings && !(shortest < kUndefined); ++r) {
          int from[3], to[3];
          for (int j = 0; j < 3; ++j) {
            // Clipped to the grid: home (4, 0, 2) with r = 1 in a large grid spans 3 to 5, 0 to 1
            // and 1 to 3, that is 18 cells, of which the shell test drops only the home cell.
            from[j] = std::max(0, home[j] - r);
            to[j] = std::min(grid.n[j] - 1, home[j] + r);
          }
          for (int iz = from[2]; iz <= to[2]; ++iz)
            for (int iy = from[1]; iy <= to[1]; ++iy)
              for (int ix = from[0]; ix <= to[0]; ++ix) {
                // Cells of earlier rings were searched already.
                const bool shell = std::abs(ix - home[0]) == r || std::abs(iy - home[1]) == r || std::abs(iz - home[2]) == r;
                if (!shell) continue;
                const std::int64_t c = grid.cell(ix, iy, iz);
                for (std::int32_t at = grid.head[c]; at < grid.head[c + 1]; ++at) {
                  const int g = grid.list[at];
                  if (g == f || stamp[g] == f) continue;
                  stamp[g] = f;
                  if (dot_product(d, &direction[3 * std::int64_t{g - 1}]) > kFacingLimit) continue;
                  const double t = ray_hit(g, o, d, masters);
                  // ray_hit returns 0 for a miss, so a zero must not enter the minimum.
                  if (t > 0.0) shortest = std::min(shortest, t);
                }
              }
        }
        const std::int32_t* rec = face_record(f);
        for (int c = 0; c < corner_count(f); ++c) {
          const int node = masters.of(rec[c]);
          if (node < 1 || node > nn) continue;
          // Set even when the ray found nothing: touched marks the corners of eligible faces, and
          // the fill-in below writes only to nodes without this mark.
          touched[node - 1] = 1;
          thickness[node - 1] = std::min(thickness[node - 1], shortest);
        }
        if (shortest < kUndefined) {
          const int first = face_first_pair(f), last = face_end_pair(f) - 1;
          // The distance is credited to the element on this part's side, which on a face between
          // two parts may be the first or the last of the pairs. An element with several surface
          // faces keeps its smallest distance.
          if (element_part(pair_element(first), pair_type(first)) == p)
            ray_minimum.at(pair_element(first), pair_type(first)) =
                std::min(ray_minimum.at(pair_element(first), pair_type(first)), shortest);
          else if (last >= first && element_part(pair_element(last), pair_type(last)) == p)
            ray_minimum.at(pair_element(last), pair_type(last)) =
                std::min(ray_minimum.at(pair_element(last), pair_type(last)), shortest);
        }
      }
    }

    // 3.6 Node smoothing: each element's corners take its smallest value.
    work = thickness;
    for_each_part_element(part_id, [&](int e, int t) {
      int nodes[kMaxElementNodes] = {};
      element_nodes_(&e, &t, nodes);
      double m = kUndefined;
      for (int c = 0; c < kTypeCorners[t - 1]; ++c)
        if (nodes[c] >= 1 && nodes[c] <= nn) m = std::min(m, thickness[nodes[c] - 1]);
      for (int c = 0; c < kTypeCorners[t - 1]; ++c)
        if (nodes[c] >= 1 && nodes[c] <= nn) work[nodes[c] - 1] = m;
    });
    thickness = work;

    // 3.7 Fill-in of the nodes that no ray reached, from defined neighbours.
    std::fill(face_flags.begin(), face_flags.end(), 0);
    mark_entity_faces(face_flags.data(), ENTITY_PART, part_id, 0);
    // Surface faces with at least one undefined corner. The list is made once and is not shortened
    // between sweeps.
    std::vector<std::int32_t> open;
    for (int f = 1; f <= faces; ++f) {
      if (face_flags[f - 1] == 0) continue;
      const std::int32_t* rec = face_record(f);
      for (int c = 0; c < corner_count(f); ++c)
        if (rec[c] >= 1 && rec[c] <= nn && thickness[rec[c] - 1] == kUndefined) {
          open.push_back(f);
          break;
        }
    }
    for (int sweep = 0; sweep < kFillSweeps && !open.empty(); ++sweep) {
      std::fill(work.begin(), work.end(), 0.0);
      std::fill(counts.begin(), counts.end(), 0);
      // Set when a face has no defined corner at all; only then can another sweep, using values
      // filled in by this one, add something new.
      bool again = false;
      for (const int f : open) {
        const std::int32_t* rec = face_record(f);
        double sum = 0.0;
        int defined = 0;
        for (int c = 0; c < corner_count(f); ++c)
          if (rec[c] >= 1 && rec[c] <= nn && thickness[rec[c] - 1] != kUndefined) {
            sum += thickness[rec[c] - 1];
            ++defined;
          }
        if (defined == 0) {
          again = true;
          continue;
        }
        for (int c = 0; c < corner_count(f); ++c)
          if (rec[c] >= 1 && rec[c] <= nn && touched[rec[c] - 1] == 0) {
            work[rec[c] - 1] += sum / defined;
            ++counts[rec[c] - 1];
          }
      }
      for (int n = 0; n < nn; ++n)
        if (counts[n] > 0) thickness[n] = work[n] / counts[n];
      if (!again) break;
    }

    // 3.8 Element thickness: the ray across the element when it is short
    // enough, else the smallest corner value.
    for_each_part_element(part_id, [&](int e, int t) {
      const double corner = corner_minimum(e, t, thickness, masters);
      const double ray = ray_minimum.at(e, t);
      // With a corner value of 2, a ray of 5 is taken, while a ray of 7 is rejected for the
      // corner's 2. An undefined ray loses to any ordinary corner value, and if both are undefined
      // the element gets 1e20.
      set_element_thickness(e, t, ray < 3.0 * corner ? ray : corner);
    });
  }
}

void element_aux_setup(int mode) {
  if (final_phase_state.forming != 1 && material_flags.cl_regularize_flag != 1) return;
  if (mode == 1) {
    compute_part_wall_thickness();
    return;
  }
  for (int t = 1; t <= kSolidTypeCount; ++t)
    for (int e = 1; e <= model_counts.element_type_counts[t - 1]; ++e) {
      const int code = element_mat_type(e, t);
      // History variable that holds the thickness; 0 means that the material has none and the
      // element is skipped.
      const int variable = code == MAT_METAL ? 28 : (code == MAT_VISCOUS_FOAM ? 18 : 0);
      if (variable == 0) continue;
      const double value = element_thickness(e, t);
      // The thickness is one value per element, so every integration point receives the same
      // number.
      for (int k = 1; k <= kTypePoints[t - 1]; ++k) set_ip_history(e, t, k, variable, value);
    }
}

void element_size_axes(int e, int type, double* axes) {
  static constexpr double kSizeFactor[kSolidTypeCount] = {1.0, 3.0, 1.0, 1.5, 1.0, 1.0, 1.0, 1.0, 1.0};
  for (int j = 0; j < 9; ++j) axes[j] = 0.0;
  // For a type that is not solid the nine values stay zero.
  if (!is_solid_type(type)) return;
  const double volume = element_volume_(&e, &type);
  int faces[6] = {};
  element_faces(e, type, faces);
  const auto centre = [&](int local) { return pool_r + ip_face_center + 3 * std::int64_t{faces[local - 1] - 1}; };
  switch (solid_family(type)) {
    case 0: {
      // Edge of the regular tetrahedron of this volume, from volume = edge cubed / (6 sqrt 2): a
      // volume of 0.11785 gives an edge of 1.
      const double a = std::cbrt(12.0 * volume / std::sqrt(2.0));
      axes[0] = axes[4] = axes[8] = a;
      break;
    }
    case 1: {
      double dir[3][3], len[3];
      // The three directions join the centres of local faces 1 and 2, 3 and 4, 5 and 6; the
      // distances are the lengths of the axes.
      for (int i = 0; i < 3; ++i) {
        const double* a = centre(2 * i + 1);
        const double* b = centre(2 * i + 2);
        for (int j = 0; j < 3; ++j) dir[i][j] = b[j] - a[j];
        normalize_vector(dir[i], len[i]);
      }
      const double largest = std::max({len[0], len[1], len[2]}), smallest = std::min({len[0], len[1], len[2]});
      int longest = 0;
      while (longest < 2 && len[longest] != largest) ++longest;
      // Skips the index already taken as longest, so equal lengths still give three different
      // axes: for a cube longest is 0, shortest 1 and middle 2. Lengths 2, 5 and 3 give 1, 0 and
      // 2.
      int shortest = 0;
      while (shortest < 2 && (len[shortest] != smallest || shortest == longest)) ++shortest;
      // Reached when all lengths are NaN: both searches then stop at 2, and shortest moves to 0 so
      // that middle becomes 1 and every index stays valid.
      if (shortest == longest) shortest = (longest + 1) % 3;
      const int middle = 3 - longest - shortest;
      double l = 0.0;
      // Makes the axes perpendicular while keeping the longest direction. The shortest is rebuilt
      // first, from the original middle one, and the middle one then from the two final
      // directions. The measured lengths in len are not changed.
      cross_product(dir[longest], dir[middle], dir[shortest]);
      normalize_vector(dir[shortest], l);
      cross_product(dir[shortest], dir[longest], dir[middle]);
      normalize_vector(dir[middle], l);
      const int order[3] = {longest, middle, shortest};
      for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 3; ++j) axes[3 * c + j] = dir[order[c]][j] * len[order[c]];
      break;
    }
    default: {
      // The line between the centres of local faces 4 and 5 gives the prism's axis and its height
      // h.
      const double* a = centre(4);
      const double* b = centre(5);
      double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      double h = 0.0;
      normalize_vector(d, h);
      const double ax = std::abs(d[0]), ay = std::abs(d[1]), az = std::abs(d[2]);
      int kk, ll;
      // kk is the axis of the largest component of d and ll that of the second largest. Swapping
      // these two with one sign changed gives a vector normal to d that cannot vanish for a
      // non-zero d: (0.6, 0, 0.8) gives (0.8, 0, -0.6).
      if (ax > ay && ax > az) {
        kk = 0, ll = az < ay ? 1 : 2;
      } else if (ay > az) {
        kk = 1, ll = ax < az ? 2 : 0;
      } else {
        kk = 2, ll = ay < ax ? 0 : 1;
      }
      double e2[3] = {0, 0, 0};
      e2[kk] = -d[ll];
      e2[ll] = d[kk];
      double l = 0.0;
      normalize_vector(e2, l);
      // In-plane length from the mean cross-section, volume / h: a volume of 1.732 and a height of
      // 2 give 1. A zero height gives 0 instead of a division by zero.
      const double s = h > 0.0 ? std::sqrt(2.0 * volume / (h * std::sqrt(3.0))) : 0.0;
      double de[3];
      cross_product(d, e2, de);
      for (int j = 0; j < 3; ++j) {
        axes[j] = d[j] * h;
        axes[3 + j] = de[j] * s;
        axes[6 + j] = e2[j] * s;
      }
      break;
    }
  }
  // Scales all three columns alike; the factor differs from 1 only for types 2 (3.0) and 4 (1.5).
  for (int j = 0; j < 9; ++j) axes[j] *= kSizeFactor[type - 1];
}
