/*
 * Decides which points lie inside triangle surfaces, and uses the answer to fill part surfaces
 * with lattice points and to delete particles that start inside solids. A point is tested along
 * three axes: on each, the nearest triangle crossed tells by its normal whether the point is
 * behind it. classify_points runs ray_inside_test once per axis with the coordinates permuted and
 * joins the answers, by agreement of all three for the fill and by any one for the removal. The
 * removal reads the face list of the contact set-up, so it has to follow it; it then closes the
 * gaps in the per-particle arrays and lowers the particle count.
 */
#include "core/input/report_writers.h"
#include "core/input/keyword_codes.h"
#include "core/sph/sph_inside.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sph_settings.h"
#include "core/mesh/element_types.h"
#include "core/mesh/geometry.h"
#include "core/mesh/model_counts.h"
#include "core/sph/sph_common.h"

namespace sph {

namespace {

// Triangles parallel to the ray (|n3| below this single-precision value) are
// never listed.
constexpr double kEdgeOnNormal = static_cast<double>(1.0e-11f);
// Lifts a coordinate on the lower edge of the grid into box 1; without it ceil(0) would give 0,
// which means outside.
constexpr double kOffset = 1.0e-10;
// Larger than kOffset, so a coordinate on the upper edge, shifted by that offset, still falls in
// the last box and not one past it.
constexpr double kWidthTolerance = 1.0e-9;
// Most boxes along one axis of the map.
constexpr std::int64_t kMaxBoxesPerAxis = std::int64_t{1} << 20;

// Uniform grid over the projection of the triangles on the first two axes. Box (i, j), both
// counted from 1, has the flat index (i - 1) * by + j - 1. While usable is false the other fields
// must not be used to place points.
struct BoxGrid {
  double x_min = 1e20, x_max = -1e20, y_min = 1e20, y_max = -1e20;
  std::int64_t bx = 1, by = 1;
  double dx = 1.0, dy = 1.0;
  bool usable = false;
};

// Box side about sqrt(area / nodes): about one box per model node.
BoxGrid size_grid(double x_min, double x_max, double y_min, double y_max, int node_count) {
  BoxGrid g;
  g.x_min = x_min, g.x_max = x_max, g.y_min = y_min, g.y_max = y_max;
  const double ex = x_max - x_min, ey = y_max - y_min;
  const double n = node_count < 2 ? 1.0 : static_cast<double>(node_count);
  // An extent of 4 by 1 with 100 nodes gives a side of sqrt(4 / 100) = 0.2, hence 20 by 5 boxes.
  const double side = std::sqrt(ex * ey / n);
  // A projection without area (or no triangle at all) covers no point.
  if (!(side > 0.0) || !std::isfinite(side)) return g;
  auto boxes = [&](double extent, std::int64_t& b, double& d) {
    const double count = std::floor(extent / side);
    // On a narrow projection the long axis can ask for far more boxes than there are nodes,
    // because the short one cannot go below one box: 100 by 0.01 with 4 nodes has side 0.5 and
    // takes 200 boxes by 1. The cap bounds this, and it is applied before the conversion to an
    // integer.
    b = count < 1.0 ? 0 : static_cast<std::int64_t>(std::min<double>(count, kMaxBoxesPerAxis));
    if (b == 0) {
      d = extent + kWidthTolerance;
      b = 1;
    } else {
      d = (extent + kWidthTolerance) / static_cast<double>(b);
    }
  };
  boxes(ex, g.bx, g.dx);
  boxes(ey, g.by, g.dy);
  g.usable = true;
  return g;
}

// Column or row (1-based) of a coordinate; 0 outside 1 .. count.
std::int64_t box_index(double v, double lo, double d, std::int64_t count) {
  const double c = std::ceil((v + kOffset - lo) / d);
  // The negated comparison also sends a coordinate that is not a number to 0.
  if (!(c >= 1.0) || c > static_cast<double>(count)) return 0;
  return static_cast<std::int64_t>(c);
}
// The same, clamped into the grid (triangle corners always lie in it).
std::int64_t corner_box(double v, double lo, double d, std::int64_t count) {
  const double c = std::ceil((v + kOffset - lo) / d);
  if (!(c >= 1.0)) return 1;
  if (c > static_cast<double>(count)) return count;
  return static_cast<std::int64_t>(c);
}

}  // namespace

// Reorders the corners in place so that each triangle runs counter-clockwise in the plane of the
// first two axes, as the edge tests of ray_inside_test need. The cross product taken about the
// centroid is two thirds of the signed area; corners (0,0), (0,1), (1,0) give -1/3 and are
// swapped. The stored normals are left alone, so they still tell the outward side.
void orient_triangles_ccw(int triangle_count, std::int32_t* triangles, const AxisArrays& nodes) {
  for (int t = 0; t < triangle_count; ++t) {
    std::int32_t* c = triangles + 3 * std::int64_t{t};
    const double x1 = nodes.a[0][c[0] - 1], y1 = nodes.a[1][c[0] - 1];
    const double x2 = nodes.a[0][c[1] - 1], y2 = nodes.a[1][c[1] - 1];
    const double x3 = nodes.a[0][c[2] - 1], y3 = nodes.a[1][c[2] - 1];
    const double xc = (x1 + x2 + x3) / 3.0, yc = (y1 + y2 + y3) / 3.0;
    const double cross = (x1 - xc) * (y2 - yc) - (x2 - xc) * (y1 - yc);
    if (cross < 0.0) std::swap(c[0], c[1]);
  }
}

// Casts a line along the third axis through each point and writes -1 for a point behind the
// nearest triangle it meets, else 0. The corner order in `triangles` may change. The normals must
// point outward, since only their sign separates the inside from the outside.
void ray_inside_test(int triangle_count, std::int64_t point_count, int node_count, const AxisArrays& nodes,
                     std::int32_t* triangles, const AxisArrays& normals, const AxisArrays& points,
                     std::int32_t* result) {
  // Cleared before any return, so with no triangles or no projected area every point reads as
  // outside.
  std::fill(result, result + point_count, 0);
  if (triangle_count <= 0 || point_count <= 0) return;
  double x_min = 1e20, x_max = -1e20, y_min = 1e20, y_max = -1e20;
  for (std::int64_t k = 0; k < 3 * std::int64_t{triangle_count}; ++k) {
    const int n = triangles[k] - 1;
    x_min = std::min(x_min, nodes.a[0][n]);
    x_max = std::max(x_max, nodes.a[0][n]);
    y_min = std::min(y_min, nodes.a[1][n]);
    y_max = std::max(y_max, nodes.a[1][n]);
  }
  const BoxGrid g = size_grid(x_min, x_max, y_min, y_max, node_count);
  if (!g.usable) return;
  orient_triangles_ccw(triangle_count, triangles, nodes);

  // Box rectangle of each listed triangle (0 for edge-on triangles).
  std::vector<std::int64_t> rect(4 * static_cast<std::size_t>(triangle_count), 0);
  const std::int64_t n_boxes = g.bx * g.by;
  std::vector<std::int32_t> counts(static_cast<std::size_t>(n_boxes), 0);
  for (int t = 0; t < triangle_count; ++t) {
    // Skipping these keeps the division by the normal's third component further down away from
    // zero. Their rectangle stays all zero, which marks them as unlisted when the map is filled.
    if (std::fabs(normals.a[2][t]) < kEdgeOnNormal) continue;
    std::int64_t* r = rect.data() + 4 * std::int64_t{t};
    r[0] = r[2] = g.bx + 1;
    r[1] = r[3] = 0;
    for (int c = 0; c < 3; ++c) {
      const int n = triangles[3 * std::int64_t{t} + c] - 1;
      const std::int64_t i = corner_box(nodes.a[0][n], g.x_min, g.dx, g.bx);
      const std::int64_t j = corner_box(nodes.a[1][n], g.y_min, g.dy, g.by);
      r[0] = std::min(r[0], i), r[1] = std::max(r[1], i);
      r[2] = std::min(r[2], j), r[3] = std::max(r[3], j);
    }
    // The rectangle may take in boxes the triangle itself does not touch; the edge tests later
    // reject those points. This loop must visit the same boxes as the filling loop, or the map
    // would be written past its slots.
    for (std::int64_t i = r[0]; i <= r[1]; ++i)
      for (std::int64_t j = r[2]; j <= r[3]; ++j) ++counts[(i - 1) * g.by + j - 1];
  }
  // Compressed map: the triangles of box b at start[b] .. start[b + 1] - 1, in
  // increasing triangle number.
  std::vector<std::int64_t> start(static_cast<std::size_t>(n_boxes) + 1, 0);
  // Running sums: counts 2, 0, 3 give starts 0, 2, 2, 5, so the second box is an empty range.
  for (std::int64_t b = 0; b < n_boxes; ++b) start[b + 1] = start[b] + counts[b];
  std::vector<std::int32_t> map(static_cast<std::size_t>(start[n_boxes]));
  // From here counts serves as the number of slots already filled in each box.
  std::fill(counts.begin(), counts.end(), 0);
  for (int t = 0; t < triangle_count; ++t) {
    const std::int64_t* r = rect.data() + 4 * std::int64_t{t};
    // A listed triangle has a last column of at least 1, because corner_box never returns less.
    if (r[1] == 0) continue;
    for (std::int64_t i = r[0]; i <= r[1]; ++i)
      for (std::int64_t j = r[2]; j <= r[3]; ++j) {
        const std::int64_t b = (i - 1) * g.by + j - 1;
        map[start[b] + counts[b]++] = t;
      }
  }

  for (std::int64_t k = 0; k < point_count; ++k) {
    const double x = points.a[0][k], y = points.a[1][k], z = points.a[2][k];
    const std::int64_t i = box_index(x, g.x_min, g.dx, g.bx);
    const std::int64_t j = box_index(y, g.y_min, g.dy, g.by);
    // A point off the grid is covered by no triangle and keeps its 0.
    if (i == 0 || j == 0) continue;
    const std::int64_t b = (i - 1) * g.by + j - 1;
    // With no triangle met, these starting values give a positive product, which reads as outside.
    double best = 1.0e17, n_best = 1.0;
    for (std::int64_t m = start[b]; m < start[b + 1]; ++m) {
      const int t = map[m];
      const std::int32_t* c = triangles + 3 * std::int64_t{t};
      const int n1 = c[0] - 1, n2 = c[1] - 1, n3 = c[2] - 1;
      const double x1 = nodes.a[0][n1], y1 = nodes.a[1][n1], z1 = nodes.a[2][n1];
      const double x2 = nodes.a[0][n2], y2 = nodes.a[1][n2];
      const double x3 = nodes.a[0][n3], y3 = nodes.a[1][n3];
      const double e1 = (x - x1) * (y1 - y2) + (y - y1) * (x2 - x1);
      const double e2 = (x - x2) * (y2 - y3) + (y - y2) * (x3 - x2);
      const double e3 = (y3 - y1) * (x - x1) + (y - y1) * (x1 - x3);
      // Each value is positive to the left of its edge. Zero is accepted, so a point above an edge
      // shared by two triangles cannot slip between them.
      if (e1 < 0.0 || e2 < 0.0 || e3 < 0.0) continue;
      const double nx = normals.a[0][t], ny = normals.a[1][t], nz = normals.a[2][t];
      // Signed height of the point over the triangle's plane at the same (x, y); positive means
      // the point is above.
      const double h = z - (z1 * nz + (y1 - y) * ny - (x - x1) * nx) / nz;
      // The strict comparison leaves a tie with the triangle of lower number, as each box lists
      // them in increasing order.
      if (std::fabs(h) < std::fabs(best)) {
        best = h;
        n_best = nz;
      }
    }
    // Height and normal of opposite sign put the point behind the surface. For a body from z = 0
    // to 1, a point at 0.25 is nearest the bottom: 0.25 times -1 is negative, so inside. At 1.5
    // the top gives 0.5 times 1, so outside. A point exactly on the surface counts as inside.
    if (best * n_best <= 0.0) result[k] = -1;
  }
}

// Returns 1 for an inside point and 0 otherwise. With require_all the three rays must agree;
// without it one is enough.
std::vector<std::int32_t> classify_points(TriangleSet& triangles, const std::vector<double> (&points)[3],
                                          bool require_all) {
  const std::int64_t n = static_cast<std::int64_t>(points[0].size());
  std::vector<std::int32_t> flags(static_cast<std::size_t>(n), 0);
  if (n == 0 || triangles.count() == 0) return flags;
  const int nodes = std::max(model_counts.node_count, 0);
  std::vector<double> xyz[3];
  // Coordinates are split by axis for the whole model, since the triangle corners refer to nodes
  // by model number.
  for (int j = 0; j < 3; ++j) xyz[j].resize(static_cast<std::size_t>(nodes));
  const double* coord = pool_r + ip_node_coord;
  for (int k = 0; k < nodes; ++k)
    for (int j = 0; j < 3; ++j) xyz[j][k] = coord[3 * std::int64_t{k} + j];
  // Rays along z, x and y.
  static constexpr int kOrders[3][3] = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
  std::vector<std::int32_t> ray(static_cast<std::size_t>(n));
  for (int pass = 0; pass < 3; ++pass) {
    // Each order only exchanges axes, which mirrors some projections, so ray_inside_test has to
    // orient the corners afresh on every pass.
    const int* o = kOrders[pass];
    const AxisArrays node_axes{{xyz[o[0]].data(), xyz[o[1]].data(), xyz[o[2]].data()}};
    const AxisArrays normal_axes{
        {triangles.normal[o[0]].data(), triangles.normal[o[1]].data(), triangles.normal[o[2]].data()}};
    const AxisArrays point_axes{{points[o[0]].data(), points[o[1]].data(), points[o[2]].data()}};
    ray_inside_test(triangles.count(), n, nodes, node_axes, triangles.corners.data(), normal_axes, point_axes,
                    ray.data());
    for (std::int64_t k = 0; k < n; ++k) {
      const int inside = ray[k] == -1 ? 1 : 0;
      if (pass == 0) {
        flags[k] = inside;
      } else if (require_all) {
        flags[k] &= inside;
      } else {
        flags[k] |= inside;
      }
    }
  }
  return flags;
}

FaceRange geometry_face_range(int g) {
  FaceRange r;
  if (g < 1 || g > model_counts.geometry_count) return r;
  const std::int32_t b0 = pool_i[ip_geo_buk0 + g - 1];
  const std::int32_t b1 = pool_i[ip_geo_buk0 + g];
  // The range is inclusive and counts list positions from 1. This geometry ends just before the
  // next one begins: pointers 11 and 15 give positions 11 to 14.
  r.first = pool_i[ip_geo_list_ptr + b0];
  r.last = std::int64_t{pool_i[ip_geo_list_ptr + b1]} - 1;
  return r;
}

namespace {

const double* node_xyz(int node) { return pool_r + ip_node_coord + 3 * std::int64_t{node - 1}; }
// A face record is six words long: the corner nodes come first and the face kind is the fifth.
const std::int32_t* face_record(int f) { return pool_i + ip_face_1 + 6 * std::int64_t{f - 1}; }
int geo_list_face(std::int64_t position) { return pool_i[ip_geo_list + position - 1]; }

// Corner count of a face: 3 for the triangle kinds 1, 3 and 5, else 4.
int face_corners(int f) {
  const std::int32_t* face = face_record(f);
  const int kind = face[4];
  // A record without a fourth node is treated as a triangle whatever its kind, so node number 0 is
  // never looked up.
  return kind == 1 || kind == 3 || kind == 5 || face[3] <= 0 ? 3 : 4;
}

// A triangle face as it is; a quadrilateral as the triangles 1-2-3 and 1-3-4,
// both with the face's outward normal, so the surface stays closed.
void add_face_triangles(TriangleSet& triangles, int f) {
  const std::int32_t* face = face_record(f);
  const double* normal = pool_r + ip_face_norm + 3 * std::int64_t{f - 1};
  // Only corner nodes enter, so a face with extra nodes is taken as flat between its corners.
  triangles.add(face[0], face[1], face[2], normal);
  if (face_corners(f) == 4) triangles.add(face[0], face[2], face[3], normal);
}

}  // namespace

// Widens the box and never resets it, so the caller must start it inverted and can gather several
// geometries in one box.
void sph_surface_bounds(const FaceRange& range, double* box) {
  for (std::int64_t i = range.first; i <= range.last; ++i) {
    const int f = geo_list_face(i);
    for (int c = 0; c < face_corners(f); ++c) widen_box(box, node_xyz(face_record(f)[c]));
  }
}

LatticeFill sph_fill_lattice(const FaceRange& range, double dx, double dy, double dz, const double* fill_box) {
  LatticeFill out;
  if (range.count() == 0) return out;
  TriangleSet triangles;
  double box[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
  for (std::int64_t i = range.first; i <= range.last; ++i) {
    const int f = geo_list_face(i);
    add_face_triangles(triangles, f);
    for (int c = 0; c < face_corners(f); ++c) widen_box(box, node_xyz(face_record(f)[c]));
  }
  const double h = std::min({dx, dy, dz});
  const double* lo = fill_box;
  const double* hi = fill_box + 3;
  // The two plane directions share the smallest of the three spacings, while z keeps its own: 0.2,
  // 0.1, 0.3 become 0.1, 0.1, 0.3.
  const double step[3] = {h, h, dz};
  // Index ranges of this geometry in the fill box's lattice.
  std::int64_t from[3], to[3], cells[3];
  for (int j = 0; j < 3; ++j) {
    const double c = std::ceil((hi[j] - lo[j]) / step[j]);
    // Over a fill box from 0 to 1 with step 0.1, a surface from 0.25 to 0.62 takes indices
    // ceil(2.5) = 3 to ceil(6.2) = 7 out of 10.
    const double a = std::max(1.0, std::ceil((box[j] - lo[j]) / step[j]));
    const double b = std::ceil((box[3 + j] - lo[j]) / step[j]);
    constexpr double kLimit = 1e9;
    // Tested before the conversion to integers, and negated so that a value that is not a number,
    // such as 0 / 0, is refused too.
    if (!(c >= 0.0 && c < kLimit && b < kLimit)) {
      sph_input_error(kCodeSph, 1, "the lattice fill of a part surface needs more than 10^9 points along one axis");
    }
    cells[j] = static_cast<std::int64_t>(c);
    from[j] = static_cast<std::int64_t>(a);
    to[j] = static_cast<std::int64_t>(std::max(b, 0.0));
  }
  if (cells[2] <= 1) out.two_dimensional = true;
  // Even point counts spanning the fill box; a single layer (or column, or
  // row) lies on the fill box's mid-plane.
  std::int64_t even[3];
  // Eleven cells become 10 points, and a single cell becomes 0, which the coordinate function
  // places at the middle.
  for (int j = 0; j < 2; ++j) even[j] = 2 * (cells[j] / 2);
  even[2] = cells[2] <= 1 ? cells[2] : 2 * (cells[2] / 2);
  std::int64_t count = 1;
  for (int j = 0; j < 3; ++j) count *= std::max<std::int64_t>(0, to[j] - from[j] + 1);
  if (count <= 0) return out;
  constexpr std::int64_t kMaxCandidates = 400'000'000;
  if (count > kMaxCandidates) {
    sph_input_error(kCodeSph, 1, "the lattice fill of a part surface needs more than 4*10^8 candidate points");
  }
  std::vector<double> points[3];
  for (auto& p : points) p.reserve(static_cast<std::size_t>(count));
  auto coordinate = [&](int j, std::int64_t i) {
    // Must come before the division below, whose divisor is zero for a count of 1.
    if (even[j] < 2) return 0.5 * (lo[j] + hi[j]);
    return lo[j] + static_cast<double>(i - 1) * (hi[j] - lo[j]) / static_cast<double>(even[j] - 1);
  };
  for (std::int64_t ix = from[0]; ix <= to[0]; ++ix)
    for (std::int64_t iy = from[1]; iy <= to[1]; ++iy)
      for (std::int64_t iz = from[2]; iz <= to[2]; ++iz) {
        points[0].push_back(coordinate(0, ix));
        points[1].push_back(coordinate(1, iy));
        points[2].push_back(coordinate(2, iz));
      }
  // A candidate counts as inside only when all three rays say so. Rejected candidates are still
  // returned, with an inside flag of 0 instead of -1.
  const std::vector<std::int32_t> flags = classify_points(triangles, points, true);
  out.position.resize(3 * static_cast<std::size_t>(count));
  out.inside.resize(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < count; ++k) {
    for (int j = 0; j < 3; ++j) out.position[3 * k + j] = points[j][k];
    out.inside[k] = flags[k] != 0 ? -1 : 0;
  }
  return out;
}

// Only sets flags and never clears them, so calls for several geometries add up to their union.
// Geometry -1 marks nothing, while the type GEOMETRY_NONE marks every particle.
void mark_particles_in_geometry(int geometry_id, std::int32_t* flags, int command) {
  if (geometry_id == -1) return;
  GeometryParams params;
  const int type = get_geometry(geometry_id, command, params);
  // Seed geometries describe mesh surfaces, not regions: they hold no particle.
  if (type == GEOMETRY_SEED_NODE || type == GEOMETRY_SEED_COORDINATE) return;
  const std::int64_t n = sph_settings.particle_count;
  for (std::int64_t k = 0; k < n; ++k) {
    const float* c = pool_s + ip_sph_coord + 4 * k;
    const double p[3] = {c[0], c[1], c[2]};
    if (type == GEOMETRY_NONE || point_in_geometry(p, params, type, 0.0)) flags[k] = 1;
  }
}

namespace {

// Moves entry k of an interleaved array with m entries per particle to j.
template <typename T>
void move_entries(T* base, int m, std::int64_t k, std::int64_t j) {
  // Copying forward in place is correct because j never exceeds k.
  for (int c = 0; c < m; ++c) base[m * j + c] = base[m * k + c];
}

}  // namespace

void remove_particles_inside_solids() {
  const std::int64_t n = sph_settings.particle_count;
  const int cf = pool_i[ip_sph_idata + 2];
  if (n == 0 || cf <= 0) return;
  TriangleSet triangles;
  for (int j = 0; j < cf; ++j) {
    const int f = pool_i[ip_sph_cont_face + j];
    const std::int32_t first_pair = pool_i[ip_face_2 + f - 1];
    const int first_type = pool_i[ip_face_3 + 2 * std::int64_t{first_pair - 1} + 1];
    // Shell faces enclose no volume and non-external faces are not on the surface, so neither can
    // bound an inside.
    if (first_type == ELEMENT_SHELL || pool_i[ip_face_ext + f - 1] == 0) continue;
    add_face_triangles(triangles, f);
  }
  if (triangles.count() == 0) return;
  std::vector<double> points[3];
  for (auto& p : points) p.resize(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k)
    for (int j = 0; j < 3; ++j) points[j][k] = pool_s[ip_sph_coord + 4 * k + j];
  // One ray that finds the particle inside is enough to remove it.
  const std::vector<std::int32_t> inside = classify_points(triangles, points, false);

  // Compaction in particle order; every per-particle array moves, the
  // column-major history and stress are laid out again for the new count.
  std::vector<std::int32_t> map(static_cast<std::size_t>(n), 0);
  std::int64_t kept = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    if (inside[k] != 0) continue;
    // Holds the new number counted from 1, with 0 for a removed particle. Losing the second of
    // four gives 1, 0, 2, 3.
    map[k] = static_cast<std::int32_t>(kept + 1);
    if (kept != k) {
      move_entries(pool_s + ip_sph_coord, 4, k, kept);
      move_entries(pool_s + ip_sph_velo, 4, k, kept);
      move_entries(pool_s + ip_sph_force, 4, k, kept);
      move_entries(pool_s + ip_sph_density, 1, k, kept);
      move_entries(pool_s + ip_sph_pres, 1, k, kept);
      move_entries(pool_s + ip_sph_eint, 1, k, kept);
      move_entries(pool_s + ip_sph_free_surface, 1, k, kept);
      move_entries(pool_i + ip_sph_part, 1, k, kept);
      move_entries(pool_i + ip_sph_geo, 1, k, kept);
      move_entries(pool_i + ip_sph_fail, 1, k, kept);
      move_entries(pool_i + ip_sph_ghost, 1, k, kept);
      move_entries(pool_i + ip_sph_id, 1, k, kept);
      move_entries(pool_i + ip_sph_flow, 8, k, kept);
    }
    ++kept;
  }
  auto restride = [&](float* base, int columns) {
    for (int c = 0; c < columns; ++c)
      for (std::int64_t k = 0; k < n; ++k)
        if (map[k] != 0) base[c * kept + map[k] - 1] = base[c * n + k];
  };
  restride(pool_s + ip_sph_stress, 6);
  restride(pool_s + ip_sph_history, sph_settings.history_count);
  // Entries beyond the new count keep their old contents, so the arrays must be read only up to
  // this number.
  sph_settings.particle_count = static_cast<std::int32_t>(kept);
  // The count the SPH table reported above loses these particles.
  echo_int(" particles removed in solids  ", static_cast<std::int32_t>(n - kept), 30, 1);
  echo_int(" particles kept               ", static_cast<std::int32_t>(kept), 30, 1);
  echo_blank_line();
}

}  // namespace sph
