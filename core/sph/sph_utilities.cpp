/*
 * Places particle lattices inside surfaces made of faces, measures signed face distances on a node
 * grid, drops particles that lie behind faces, and estimates background-grid sizes. The lattice
 * builders box a face list, lay points over the box and return them all, each with a flag from ray
 * tests along three axes. The particle removal first sorts faces into a bucket grid, coarsening it
 * until the entries fit, then searches near each particle and compacts the arrays in place. Face,
 * node and cell numbers count from 1, hence the many "- 1" offsets. The closing estimates create
 * no particles but overwrite counters in the shared sph_settings.
 */
#include "core/sph/sph_utilities.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/mesh/bucket_grid.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/sph_settings.h"
#include "core/mesh/geometry.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/tensor_math.h"
#include "core/records/surface_growth.h"
#include "core/sph/sph_common.h"
#include "core/sph/sph_inside.h"

namespace sph {
namespace {

// Bounds a single cell count and the number of points in the centred lattice. It is a double so
// that ratios can be compared with it before they are cast to an integer.
constexpr double kCountLimit = 1e9;

// A face record is six integers. Slots 0 to 2 hold corner nodes, slot 3 a fourth corner or 0 for a
// triangle, and slot 4 a type. The index is widened to 64 bits before it is used as an offset.
const std::int32_t* record(const std::int32_t* face1, std::int32_t f) { return face1 + 6 * (std::int64_t{f} - 1); }

// Box of the first three corners of the faces of the list.
void surface_box(const SurfaceFaces& s, double* box) {
  // The box starts inverted so that the first corner sets both ends. An empty list would leave it
  // inverted, which is why the callers test first and last beforehand.
  for (int d = 0; d < 3; ++d) {
    box[d] = 1e20;
    box[3 + d] = -1e20;
  }
  for (std::int64_t i = s.first; i <= s.last; ++i) {
    const std::int32_t* r = record(s.face1, s.list[i - 1]);
    for (int c = 0; c < 3; ++c) widen_box(box, s.node_coord + 3 * (std::int64_t{r[c]} - 1));
  }
}

// Flags -1 for the points inside the surface along all three rays (z, x
// and y), 0 otherwise.
std::vector<std::int32_t> inside_all_rays(const SurfaceFaces& s, const std::vector<double> (&points)[3]) {
  const std::int64_t n = static_cast<std::int64_t>(points[0].size());
  // Points start as inside and a ray can only clear them, so one ray that disagrees is enough to
  // reject a point.
  std::vector<std::int32_t> flags(static_cast<std::size_t>(n), -1);
  const std::int64_t tri = std::max<std::int64_t>(0, s.last - s.first + 1);
  if (n == 0) return flags;
  // Without faces nothing encloses a point, so the flags have to be turned from their starting -1
  // to 0.
  if (tri == 0) {
    std::fill(flags.begin(), flags.end(), 0);
    return flags;
  }
  // Corners and normals are copied in list order, so triangle i of the ray test is entry first + i
  // of the list and not face number i. The corners still hold global node numbers, so the
  // coordinates of all nodes are passed along.
  std::vector<std::int32_t> corners(static_cast<std::size_t>(3 * tri));
  std::vector<double> normal[3], xyz[3];
  for (std::int64_t i = 0; i < tri; ++i) {
    const std::int32_t f = s.list[s.first - 1 + i];
    const std::int32_t* r = record(s.face1, f);
    for (int c = 0; c < 3; ++c) corners[static_cast<std::size_t>(3 * i + c)] = r[c];
    for (int d = 0; d < 3; ++d) normal[d].push_back(s.face_norm[3 * (std::int64_t{f} - 1) + d]);
  }
  for (int d = 0; d < 3; ++d) {
    xyz[d].resize(static_cast<std::size_t>(s.node_count));
    for (int k = 0; k < s.node_count; ++k) xyz[d][static_cast<std::size_t>(k)] = s.node_coord[3 * std::int64_t{k} + d];
  }
  // Each order puts the ray's axis last: 2 for z, then 0 for x, then 1 for y. Nodes, normals and
  // points must be permuted alike, or the test would mix axes.
  static constexpr int kOrders[3][3] = {{0, 1, 2}, {2, 1, 0}, {0, 2, 1}};
  std::vector<std::int32_t> ray(static_cast<std::size_t>(n));
  for (const auto& o : kOrders) {
    const AxisArrays nodes{{xyz[o[0]].data(), xyz[o[1]].data(), xyz[o[2]].data()}};
    const AxisArrays normals{{normal[o[0]].data(), normal[o[1]].data(), normal[o[2]].data()}};
    const AxisArrays at{{points[o[0]].data(), points[o[1]].data(), points[o[2]].data()}};
    ray_inside_test(static_cast<int>(tri), n, s.node_count, nodes, corners.data(), normals, at, ray.data());
    for (std::int64_t k = 0; k < n; ++k)
      if (ray[static_cast<std::size_t>(k)] != -1) flags[static_cast<std::size_t>(k)] = 0;
  }
  return flags;
}

// ceil(x) as a count, 0 for a value that is not finite or beyond the limit.
std::int64_t ceil_count(double x) {
  const double c = std::ceil(x);
  // Written as a negated range test because NaN fails both comparisons and so ends up here as
  // well. The cast below then only sees values that fit.
  if (!(c > -kCountLimit && c < kCountLimit)) return 0;
  return static_cast<std::int64_t>(c);
}

}  // namespace

// Rounds the cell count up and then down to an even number. A length of 10 with h = 3 gives 3.33,
// then 4 cells; with h = 4 it gives 2.5, then 3, then 2 cells. A length that needs just one cell
// gives 0, which callers treat as no points.
std::int64_t even_cell_count(double length, double h) {
  if (!(h > 0.0)) return 0;
  const std::int64_t c = ceil_count(length / h);
  return c > 0 ? 2 * (c / 2) : 0;
}

// Puts one point at the centre of each cell. Without an outer box the cells divide the surface's
// own box; with one they divide the outer box, and only the index range near the surface is
// generated, so surfaces sharing an outer box and h share one lattice.
LatticePoints sph_fill_lattice_centred(const SurfaceFaces& s, double h, double z_top, const double* outer_box) {
  LatticePoints out;
  if (s.last < s.first || !(h > 0.0)) return out;
  double box[6];
  surface_box(s, box);
  // A z_top equal to h acts as a marker for "use the top of the surface box"; any other value
  // replaces that top.
  const double top = z_top == h ? box[5] : z_top;
  std::int64_t cells[3], from[3], to[3];
  double origin[3], extent[3];
  if (outer_box == nullptr) {
    const double len[3] = {box[3] - box[0], box[4] - box[1], top - box[2]};
    for (int d = 0; d < 3; ++d) {
      // The cell count is rounded, so the real cell size is extent / cells and may differ from h.
      // A length of 10 with h = 4 makes 2 cells of size 5, with centres at 2.5 and 7.5.
      cells[d] = even_cell_count(len[d], h);
      from[d] = 1;
      to[d] = cells[d];
      origin[d] = box[d];
      extent[d] = len[d];
    }
  } else {
    const double upper[3] = {box[3], box[4], top};
    for (int d = 0; d < 3; ++d) {
      cells[d] = even_cell_count(outer_box[3 + d] - outer_box[d], h);
      // Turns the surface box into lattice indices. With the outer box starting at 0, h = 1 and a
      // surface from 2.5 to 4.2, the range is 3 to 5, whose centres in unit cells are 2.5, 3.5 and
      // 4.5. The lower end is held at 1 when the surface begins at or before the outer box.
      from[d] = std::max<std::int64_t>(1, ceil_count((box[d] - outer_box[d]) / h));
      to[d] = ceil_count((upper[d] - outer_box[d]) / h);
      origin[d] = outer_box[d];
      extent[d] = outer_box[3 + d] - outer_box[d];
    }
  }
  // A direction of no cells holds no points.
  std::int64_t n = 1;
  for (int d = 0; d < 3; ++d) {
    if (cells[d] <= 0 || to[d] < from[d]) return out;
    n *= to[d] - from[d] + 1;
  }
  if (n > static_cast<std::int64_t>(kCountLimit)) return out;
  std::vector<double> points[3];
  for (auto& p : points) p.reserve(static_cast<std::size_t>(n));
  for (std::int64_t i = from[0]; i <= to[0]; ++i)
    for (std::int64_t j = from[1]; j <= to[1]; ++j)
      for (std::int64_t k = from[2]; k <= to[2]; ++k) {
        const std::int64_t idx[3] = {i, j, k};
        for (int d = 0; d < 3; ++d)
          points[d].push_back((static_cast<double>(idx[d]) - 0.5) * extent[d] / static_cast<double>(cells[d]) +
                              origin[d]);
      }
  // Must see the points in the same order in which they are written to position below, since flag
  // k belongs to point k.
  out.inside = inside_all_rays(s, points);
  out.position.resize(3 * static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k)
    for (int d = 0; d < 3; ++d) out.position[static_cast<std::size_t>(3 * k + d)] = points[d][static_cast<std::size_t>(k)];
  return out;
}

std::int64_t sph_fill_lattice_count(const SurfaceFaces& s, double h) {
  if (s.last < s.first || !(h > 0.0)) return 0;
  double box[6];
  surface_box(s, box);
  std::int64_t count = 1;
  for (int d = 0; d < 3; ++d) {
    const std::int64_t c = ceil_count((box[3 + d] - box[d]) / h);
    if (c <= 0) return 0;
    count *= c;
    if (count > static_cast<std::int64_t>(kCountLimit) * 1000) return 0;
  }
  return count;
}

// Samples at most eleven entries, k to k + 10, and not the whole list. Positions below 1 are
// passed over and the scan ends at length. A nonzero fourth corner marks a face that is not a
// triangle.
void check_triangle_faces(const std::int32_t* list, std::int64_t length, std::int64_t k, const std::int32_t* face1) {
  for (std::int64_t at = k; at <= k + 10 && at <= length; ++at) {
    if (at < 1) continue;
    if (record(face1, list[at - 1])[3] != 0) sph_input_error(kCodeSph, 0, "Error: not a triangle");
  }
}

// Builds an odd number j of points from 0 to e, mirrored about the middle, with intervals that
// grow by a constant ratio towards both ends. For e = 6 and h = 1 graded, n = 6, j = 5, p = 2 and
// the ratio is about 1.904. The intervals are then 1.97, 1.03, 1.03, 1.97 and the offsets 0, 1.97,
// 3, 4.03, 6.
GradedAxis graded_axis(double e, double h, bool graded) {
  GradedAxis a;
  if (!(h > 0.0)) return a;
  const std::int64_t n = ceil_count(e / h);
  const std::int64_t j = 2 * (n / 2) - 1;
  // Fewer than four cells leave no interval on each side of the middle. The axis then stays empty,
  // and the graded lattice built from it has no points.
  if (j <= 1) return a;
  const std::int64_t p = (j - 1) / 2;
  // An ungraded axis uses 1.001 and not 1, because a ratio of exactly 1 would make the start
  // formula 0 / 0. Its intervals are therefore nearly, not exactly, equal. The power is taken in
  // single precision, which affects the last digits of the results.
  a.ratio = graded ? static_cast<double>(std::pow(5.0f, 2.0f / static_cast<float>(j))) : static_cast<double>(1.001f);
  const double g = a.ratio;
  double gp = 1.0;
  for (std::int64_t k = 0; k < p; ++k) gp *= g;
  // The p intervals of one half form a geometric series, start * (1 - g^p) / (1 - g), and this
  // solves it for a sum of e / 2. The start is the smallest interval, next to the middle.
  a.start = 0.5 * e * (1.0 - g) / (1.0 - gp);
  a.interval.assign(static_cast<std::size_t>(j - 1), 0.0);
  double len = a.start;
  for (std::int64_t k = 0; k < p; ++k) {
    a.interval[static_cast<std::size_t>(p - k - 1)] = len;  // S(P - k)
    a.interval[static_cast<std::size_t>(p + k)] = len;      // S(P + 1 + k)
    len *= g;
  }
  a.offset.assign(static_cast<std::size_t>(j), 0.0);
  for (std::int64_t i = 1; i < j; ++i)
    a.offset[static_cast<std::size_t>(i)] = a.offset[static_cast<std::size_t>(i - 1)] + a.interval[static_cast<std::size_t>(i - 1)];
  // Interval widths with the first and last repeated, so that end points also have a neighbour on
  // both sides. The spacing of a point is the mean of its two neighbours: 1.97, 1.5, 1.03, 1.5,
  // 1.97 in the example above.
  std::vector<double> w(static_cast<std::size_t>(j + 1));
  w[0] = a.interval[0];
  for (std::int64_t k = 1; k < j; ++k) w[static_cast<std::size_t>(k)] = a.interval[static_cast<std::size_t>(k - 1)];
  w[static_cast<std::size_t>(j)] = a.interval[static_cast<std::size_t>(j - 2)];
  a.spacing.resize(static_cast<std::size_t>(j));
  for (std::int64_t m = 0; m < j; ++m)
    a.spacing[static_cast<std::size_t>(m)] = 0.5 * (w[static_cast<std::size_t>(m)] + w[static_cast<std::size_t>(m + 1)]);
  return a;
}

// Unlike the centred lattice, this one has points on the faces of the box, since the offsets run
// from 0 to the full side. It also returns three spacings per point, because the distance to the
// neighbours varies along a graded axis.
LatticePoints sph_fill_graded_lattice(const SurfaceFaces& s, double dx, int selector) {
  LatticePoints out;
  if (s.last < s.first) return out;
  double box[6];
  surface_box(s, box);
  // Row = selector, columns = x, y, z; selector 4 grades x and y, for instance. A selector outside
  // 0 to 7 falls back to row 0, with no graded axis.
  static constexpr bool kGraded[8][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                                         {false, false, true},  {true, true, false},  {true, false, true},
                                         {false, true, true},   {true, true, true}};
  const int sel = selector >= 0 && selector <= 7 ? selector : 0;
  GradedAxis axis[3];
  static constexpr const char* kRatioLabel[2] = {"grad_x=", "grad_y="};
  for (int d = 0; d < 3; ++d) {
    axis[d] = graded_axis(box[3 + d] - box[d], dx, kGraded[sel][d]);
    if (d < 2) {
      console_line(fmt::format(" graded_start= {:.8G}", axis[d].start));
      console_line(fmt::format(" {} {:.8G}", kRatioLabel[d], axis[d].ratio));
    }
  }
  std::int64_t n = 1;
  for (const GradedAxis& a : axis) n *= static_cast<std::int64_t>(a.offset.size());
  // One axis without offsets makes the product 0, so a surface too thin in one direction yields no
  // points at all.
  if (n == 0) return out;
  std::vector<double> points[3];
  out.spacing.reserve(3 * static_cast<std::size_t>(n));
  for (std::size_t a = 0; a < axis[0].offset.size(); ++a)
    for (std::size_t b = 0; b < axis[1].offset.size(); ++b)
      for (std::size_t c = 0; c < axis[2].offset.size(); ++c) {
        points[0].push_back(box[0] + axis[0].offset[a]);
        points[1].push_back(box[1] + axis[1].offset[b]);
        points[2].push_back(box[2] + axis[2].offset[c]);
        // Appended in the same loop as the points, so that spacing, position and inside keep one
        // common order.
        out.spacing.insert(out.spacing.end(), {axis[0].spacing[a], axis[1].spacing[b], axis[2].spacing[c]});
      }
  out.inside = inside_all_rays(s, points);
  out.position.resize(3 * static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k)
    for (int d = 0; d < 3; ++d) out.position[static_cast<std::size_t>(3 * k + d)] = points[d][static_cast<std::size_t>(k)];
  return out;
}

// ------------------------------------------------ signed distance grid

namespace {

// Node range (1-based, inclusive) of the band around c along one axis.
bool node_range(double c, double reach, double lo, double hi, std::int32_t n, std::int32_t& from, std::int32_t& to) {
  const double scale = static_cast<double>(static_cast<float>(n - 1)) / (hi - lo);
  const double a = std::trunc((c - reach - lo) * scale) + 1.0;
  const double b = std::trunc((c + reach - lo) * scale) + 2.0;
  if (!std::isfinite(a) || !std::isfinite(b)) return false;
  // Clamping happens in double before the cast, since converting a value outside the integer range
  // is undefined. The limits n + 1 and 0 keep a band beyond the grid empty, with from greater than
  // to.
  from = static_cast<std::int32_t>(std::max(1.0, std::min(a, static_cast<double>(n) + 1.0)));
  to = static_cast<std::int32_t>(std::min(static_cast<double>(n), std::max(b, 0.0)));
  return from <= to;
}

}  // namespace

// Fills each node with the signed distance to its nearest flagged face, positive on the side the
// normal points to. Nodes with no face closer than band keep band itself. It gathers the faces per
// node first and then measures them node by node.
void face_distance_grid(const double* box, const std::int32_t* counts, const std::int32_t* faces,
                        std::int32_t face_count, float* grid, double band, const double* normals,
                        const double* centres, const double* sizes, const std::int32_t* flags) {
  const std::int32_t nx = counts[0], ny = counts[1], nz = counts[2];
  if (nx < 1 || ny < 1 || nz < 1) return;
  const std::int64_t total = std::int64_t{nx} * ny * nz;
  // Comes before the check of the axes, so a grid with a single node or no length along an axis is
  // still returned filled with band.
  std::fill(grid, grid + total, static_cast<float>(band));
  for (int d = 0; d < 3; ++d)
    if (counts[d] < 2 || !(box[3 + d] > box[d])) return;
  std::vector<std::int32_t> heads(static_cast<std::size_t>(total + 1), 0);
  // The node ranges of each face, then a counting sort of the pairs.
  const auto for_nodes = [&](auto&& visit) {
    for (std::int32_t p = 1; p <= face_count; ++p) {
      const std::int32_t f = faces[p - 1];
      if (flags[f - 1] == 0) continue;
      const double reach = 0.5 * sizes[p - 1] + band;
      const double* c = centres + 3 * (std::int64_t{f} - 1);
      std::int32_t from[3], to[3];
      bool any = true;
      for (int d = 0; d < 3; ++d) any = any && node_range(c[d], reach, box[d], box[3 + d], counts[d], from[d], to[d]);
      if (!any) continue;
      for (std::int32_t k = from[2]; k <= to[2]; ++k)
        for (std::int32_t j = from[1]; j <= to[1]; ++j)
          for (std::int32_t i = from[0]; i <= to[0]; ++i)
            visit(p, i + std::int64_t{nx} * ((j - 1) + std::int64_t{ny} * (k - 1)));
    }
  };
  for_nodes([&](std::int32_t, std::int64_t node) { ++heads[static_cast<std::size_t>(node - 1)]; });
  // Running sums turn counts into list ends. Counts of 2, 0 and 1 plus the spare slot become 2, 2,
  // 3, 3; storing backwards lowers them to 0, 2, 2, 3, and the increment after it gives the
  // 1-based starts 1, 3, 3, 4. The list of a node ends just before the start of the next.
  for (std::int64_t k = 1; k <= total; ++k) heads[static_cast<std::size_t>(k)] += heads[static_cast<std::size_t>(k - 1)];
  std::vector<std::int32_t> pairs(static_cast<std::size_t>(heads[static_cast<std::size_t>(total)]));
  for_nodes([&](std::int32_t p, std::int64_t node) {
    std::int32_t& h = heads[static_cast<std::size_t>(node - 1)];
    pairs[static_cast<std::size_t>(h - 1)] = p;
    --h;
  });
  for (auto& h : heads) ++h;
  for (std::int32_t k = 1; k <= nz; ++k)
    for (std::int32_t j = 1; j <= ny; ++j)
      for (std::int32_t i = 1; i <= nx; ++i) {
        const std::int64_t node = i + std::int64_t{nx} * ((j - 1) + std::int64_t{ny} * (k - 1));
        const double point[3] = {box[0] + (i - 1) * (box[3] - box[0]) / (nx - 1),
                                 box[1] + (j - 1) * (box[4] - box[1]) / (ny - 1),
                                 box[2] + (k - 1) * (box[5] - box[2]) / (nz - 1)};
        float& value = grid[node - 1];
        for (std::int32_t at = heads[static_cast<std::size_t>(node - 1)]; at < heads[static_cast<std::size_t>(node)]; ++at) {
          const std::int32_t f = faces[pairs[static_cast<std::size_t>(at - 1)] - 1];
          double distance = 1e20;
          // A list of one face makes the call measure this face alone, so the sign below can be
          // taken from the same face.
          const std::int32_t one[1] = {f};
          const double none[3] = {0.0, 0.0, 0.0};
          nearest_external_face(point, one, 1, distance, 1, 0, 0, none);
          // Compares magnitudes, because the value stored so far may already be negative.
          if (!(std::fabs(static_cast<double>(value)) > distance)) continue;
          double rel[3];
          for (int d = 0; d < 3; ++d) rel[d] = point[d] - centres[3 * (std::int64_t{f} - 1) + d];
          // The side is judged from the face centre along the normal. A point exactly in the plane
          // through the centre counts as negative.
          value = static_cast<float>(dot_product(rel, normals + 3 * (std::int64_t{f} - 1)) > 0.0 ? distance : -distance);
        }
      }
}

// Feeds the grid from the shared pools. The external-face array serves as the flags, so faces with
// a 0 there are left out.
void external_face_distance_grid(const double* box, const std::int32_t* counts, const std::int32_t* faces,
                                 std::int32_t face_count, float* grid, double band) {
  face_distance_grid(box, counts, faces, face_count, grid, band, pool_r + ip_face_norm, pool_r + ip_face_center,
                     pool_r + ip_face_size, pool_i + ip_face_ext);
}

// ------------------------------------------------------ face bucket grid

namespace {

// The lower cell is held at 1 or above but may lie past the grid, while the upper one below is
// capped at n. A face beyond either end therefore gets low > high and takes no cells. With origin
// 0 and size 2, x = 5 falls into cell 3.
std::int32_t cell_low(double x, double origin, double size) {
  const double q = std::trunc((x - origin) / size) + 1.0;
  return q >= 1.0 ? static_cast<std::int32_t>(std::min(q, 2e9)) : 1;
}
std::int32_t cell_high(double x, double origin, double size, std::int32_t n) {
  const double q = std::trunc((x - origin) / size) + 1.0;
  // NaN is the one value unequal to itself. The 0 returned for it lies below any lower cell, so
  // the range is empty.
  if (!(q == q)) return 0;
  return static_cast<std::int32_t>(std::clamp(q, -1.0, static_cast<double>(n)));
}

}  // namespace

// Enters each flagged face in the cells its bounding box touches, which can be more cells than the
// face itself crosses. The space needed is added up before anything is stored. If it is too small,
// overflow is set, the lists are not filled and ratio tells the caller how far to shrink the grid.
void bucket_faces_on_grid(const std::int32_t* face1, const std::int32_t* extra_ptr,
                          const std::int32_t* extra_nodes, const std::int32_t* flags, const double* node_coord,
                          const std::int32_t* faces, std::int32_t face_count, std::int32_t* heads,
                          std::int32_t* entries, std::int32_t* ranges, const std::int32_t* counts,
                          const double* origin, const double* cell_size, std::int32_t& overflow, double& ratio) {
  const std::int64_t ncells =
      std::int64_t{std::max(counts[0], 0)} * std::max(counts[1], 0) * std::int64_t{std::max(counts[2], 0)};
  std::fill(heads, heads + ncells + 1, 0);
  overflow = 0;
  ratio = 1.0;
  std::int64_t need = 0;
  for (std::int32_t p = 0; p < face_count; ++p) {
    std::int32_t* r = ranges + 6 * std::int64_t{p};
    const std::int32_t f = faces[p];
    // The range 1 to 0 is empty. It is set before the flag test so that faces left out still have
    // valid ranges when the lists are filled.
    r[0] = r[1] = r[2] = 1;
    r[3] = r[4] = r[5] = 0;
    if (flags[f - 1] == 0) continue;
    std::int32_t nodes[16];
    const int count = face_value_nodes(face1, extra_ptr, extra_nodes, f, nodes);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int m = 0; m < count; ++m) {
      // A fourth corner of 0 stands for the third.
      const std::int32_t node = nodes[m] >= 1 ? nodes[m] : nodes[2];
      const double* x = node_coord + 3 * (std::int64_t{node} - 1);
      for (int d = 0; d < 3; ++d) {
        lo[d] = std::min(lo[d], x[d]);
        hi[d] = std::max(hi[d], x[d]);
      }
    }
    std::int64_t cells = 1;
    for (int d = 0; d < 3; ++d) {
      r[d] = cell_low(lo[d], origin[d], cell_size[d]);
      r[3 + d] = cell_high(hi[d], origin[d], cell_size[d], counts[d]);
      cells *= std::max(0, r[3 + d] - r[d] + 1);
    }
    need += cells;
  }
  const std::int64_t room = std::int64_t{kBucketEntriesPerItem} * face_count;
  if (need > room) {
    overflow = 1;
    // Room divided by need, so below 1 here.
    ratio = static_cast<double>(static_cast<float>(room) / static_cast<float>(need));
    return;
  }
  fill_bucket_lists(ranges, face_count, counts, faces, 0, heads, entries);
}

// ------------------------------------------ removal behind structure faces

void point_triangle_distance_offset(const double* a, const double* b, const double* c, const double* p,
                                    double& signed_distance, double& smallest, double offset) {
  double ab[3], ac[3], n[3], len = 0.0;
  for (int d = 0; d < 3; ++d) {
    ab[d] = b[d] - a[d];
    ac[d] = c[d] - a[d];
  }
  cross_product(ab, ac, n);
  normalize_vector(n, len);
  double ap[3];
  for (int d = 0; d < 3; ++d) ap[d] = p[d] - a[d];
  const double t = dot_product(ap, n);
  double q[3];
  // The foot of the perpendicular from p on the plane. Where it lies relative to the three edges
  // decides which part of the triangle is nearest.
  for (int d = 0; d < 3; ++d) q[d] = p[d] - t * n[d];
  const double* corner[3] = {a, b, c};
  double e[3], s[3];
  for (int k = 0; k < 3; ++k) {
    const double* v = corner[k];
    const double* w = corner[(k + 1) % 3];
    double u[3], qv[3], cr[3], l = 0.0;
    for (int d = 0; d < 3; ++d) {
      u[d] = w[d] - v[d];
      qv[d] = q[d] - v[d];
    }
    normalize_vector(u, l);
    cross_product(u, qv, cr);
    // Distance of the foot from edge k within the plane, positive on the inner side. s[k] is how
    // far the foot overshoots the ends of that edge, and 0 while it lies beside the edge.
    e[k] = dot_product(cr, n);
    const double along = dot_product(qv, u);
    s[k] = along < 0.0 ? -along : along > l ? along - l : 0.0;
  }
  const double m = std::min({e[0], e[1], e[2]});
  const auto dist = [&](const double* v) {
    double r[3];
    for (int d = 0; d < 3; ++d) r[d] = p[d] - v[d];
    return std::sqrt(dot_product(r, r));
  };
  int negative = 0;
  for (double x : e) negative += x < 0.0 ? 1 : 0;
  double distance;
  if (m >= 0.0) {
    distance = std::fabs(t);
  } else if (negative == 1) {
    const int k = e[0] < 0.0 ? 0 : e[1] < 0.0 ? 1 : 2;
    // Combines height, overshoot along the edge and distance from the edge. The factor 1.0001
    // makes the result slightly larger than the exact distance: with t = 0, s = 0 and m = -1 it is
    // about 1.00005.
    distance = std::sqrt(t * t + s[k] * s[k] + 1.0001 * m * m);
  } else if (negative == 2) {
    // The corner the two edges share: AB and BC meet at B, BC and CA at C,
    // CA and AB at A.
    const int shared = e[0] >= 0.0 ? 2 : e[1] >= 0.0 ? 0 : 1;
    distance = dist(corner[shared]);
  } else {
    distance = std::min({dist(a), dist(b), dist(c)});
  }
  // A positive offset favours triangles that have the point behind them. The reduced value is also
  // what goes into smallest, so later calls compare against it.
  if (t < 0.0) distance -= offset;
  if (distance < smallest) {
    smallest = distance;
    signed_distance = t;
  }
}

// Marks particles that lie behind the nearest face, then closes the gaps in the particle arrays.
// Particles whose remove flag is already 1 on entry are dropped too. On return count is the number
// kept, and the early exits leave count and arrays untouched.
void remove_particles_behind_faces(const BehindFacesInput& in, BehindFacesParticles& p, std::int64_t& count) {
  const std::int32_t nf = in.face_count;
  if (nf <= 0 || in.node_count <= 0 || count <= 0) return;
  double box[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
  for (std::int32_t k = 0; k < in.node_count; ++k) widen_box(box, in.node_coord + 3 * (std::int64_t{in.nodes[k]} - 1));
  const double widest = std::max({box[3] - box[0], box[4] - box[1], box[5] - box[2]});
  // The margin of 0.1 percent of the widest side keeps nodes on the border, and particles level
  // with them, within the grid.
  for (int d = 0; d < 3; ++d) {
    box[d] -= 0.001 * widest;
    box[3 + d] += 0.001 * widest;
  }
  // A flat or point-like box still needs cells of some size.
  for (int d = 0; d < 3; ++d)
    if (!(box[3 + d] > box[d])) box[3 + d] = box[d] + std::max(1e-6, 0.001 * widest);
  std::vector<std::int32_t> heads, entries(static_cast<std::size_t>(kBucketEntriesPerItem) * nf),
      ranges(6 * static_cast<std::size_t>(nf));
  double cell_size[3];
  std::int32_t counts[3];
  std::int64_t multiplier = nf;
  double r = 1.0;
  // Asks for about one cell per face, then shrinks the target by each reported ratio. From 1000
  // faces, a ratio of 0.4 gives 400 and a following 0.9 gives 360. Fewer, larger cells mean fewer
  // entries per face. The heads are resized each time because the cell counts change.
  for (int attempt = 0;; ++attempt) {
    const std::int32_t target = static_cast<std::int32_t>(std::max(1.0, std::trunc(r * static_cast<double>(multiplier))));
    bucket_grid_dims(target, box, cell_size, counts);
    heads.assign(static_cast<std::size_t>(std::int64_t{counts[0]} * counts[1] * counts[2] + 1), 0);
    std::int32_t overflow = 0;
    double ratio = 1.0;
    bucket_faces_on_grid(in.face1, in.extra_ptr, in.extra_nodes, in.face_flags, in.node_coord, in.faces, nf,
                         heads.data(), entries.data(), ranges.data(), counts, box, cell_size, overflow, ratio);
    if (overflow == 0) break;
    if (attempt >= 64 || target == 1) {
      // One cell always fits (each face once).
      counts[0] = counts[1] = counts[2] = 1;
      for (int d = 0; d < 3; ++d) cell_size[d] = box[3 + d] - box[d];
      heads.assign(2, 0);
      bucket_faces_on_grid(in.face1, in.extra_ptr, in.extra_nodes, in.face_flags, in.node_coord, in.faces, nf,
                           heads.data(), entries.data(), ranges.data(), counts, box, cell_size, overflow, ratio);
      break;
    }
    r = ratio;
    multiplier = target;
  }
  const std::int64_t n = count;
  for (std::int64_t q = 0; q < n; ++q) {
    double x[3];
    for (int d = 0; d < 3; ++d) x[d] = static_cast<double>(p.coord[4 * q + d]);
    // A ghost is tested at its position mirrored in the axes whose symmetry flag is 1. Only the
    // local copy changes, the stored coordinates stay as they are.
    if (p.ghost != nullptr && p.ghost[q] != 0 && in.symmetry != nullptr)
      for (int d = 0; d < 3; ++d)
        if (in.symmetry[d] == 1) x[d] = -x[d];
    bool outside = false;
    // The negated test also catches NaN. Such particles are not searched, so this step does not
    // mark them.
    for (int d = 0; d < 3; ++d) outside = outside || !(x[d] >= box[d] && x[d] <= box[3 + d]);
    if (outside) continue;
    std::int32_t lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
      const double c = std::floor((x[d] - box[d]) / cell_size[d]);
      const std::int32_t ci = static_cast<std::int32_t>(std::clamp(c, -1.0, static_cast<double>(counts[d]) + 2.0));
      // c is a 0-based cell, so the particle's own cell is c + 1 and the window reaches one cell
      // to each side. With c = 4 and ten cells it spans 4 to 6; with c = 0 it spans 1 to 2.
      lo[d] = std::min(std::max(1, ci), counts[d]);
      hi[d] = std::min(counts[d], std::max(1, ci + 2));
    }
    double best = 1e10, best_signed = 0.0;
    while (true) {
      for (std::int32_t i = lo[0]; i <= hi[0]; ++i)
        for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
          for (std::int32_t k = lo[2]; k <= hi[2]; ++k) {
            const std::int64_t cell = i + std::int64_t{counts[0]} * ((j - 1) + std::int64_t{counts[1]} * (k - 1));
            for (std::int32_t at = heads[static_cast<std::size_t>(cell - 1)]; at < heads[static_cast<std::size_t>(cell)]; ++at) {
              const std::int32_t f = entries[static_cast<std::size_t>(at - 1)];
              const std::int32_t element = in.face_element[f - 1];
              // Faces whose element has 100 in its second slot take no part, so a window may hold
              // entries and still find no face.
              if (element >= 1 && in.elements[2 * (std::int64_t{element} - 1) + 1] == 100) continue;
              const std::int32_t* rec = record(in.face1, f);
              const auto node = [&](int c) { return in.node_coord + 3 * (std::int64_t{rec[c]} - 1); };
              double face_best = 1e10, face_signed = 0.0;
              point_triangle_distance_offset(node(0), node(1), node(2), x, face_signed, face_best, 0.0);
              const int type = rec[4];
              // A face with an even type and a fourth corner is split along the diagonal from
              // corner 0 to corner 2. Both halves share face_best, so the sign comes from the
              // nearer one.
              if (type % 2 == 0 && rec[3] >= 1)
                point_triangle_distance_offset(node(0), node(2), node(3), x, face_signed, face_best, 0.0);
              if (face_best < best) {
                best = face_best;
                best_signed = face_signed;
              }
            }
          }
      // While nothing is found, the window slides one cell at a time: 4 to 6, then 3 to 5, and so
      // on until it would pass cell 1. The y and z ranges stay as they are. A particle that finds
      // no face this way is kept.
      if (best < 1e10) break;
      // No face of a solid around: look further towards -x.
      --lo[0];
      --hi[0];
      if (lo[0] < 1) break;
    }
    if (best < 1e10 && best_signed < 0.0) p.remove[q] = 1;
  }
  // Compaction in particle order; ghosts follow the new numbers.
  std::vector<std::int32_t> renumber(static_cast<std::size_t>(n), 0);
  std::int64_t kept = 0;
  for (std::int64_t q = 0; q < n; ++q) {
    if (p.remove[q] == 1) continue;
    renumber[static_cast<std::size_t>(q)] = static_cast<std::int32_t>(kept + 1);
    // Copying in place works because kept never exceeds q, so a slot is overwritten only after its
    // own content has been moved or dropped.
    for (int w = 0; w < 4; ++w) {
      p.coord[4 * kept + w] = p.coord[4 * q + w];
      p.velo[4 * kept + w] = p.velo[4 * q + w];
    }
    for (std::int32_t* a : p.moved)
      if (a != nullptr) a[kept] = a[q];
    if (p.ghost != nullptr) p.ghost[kept] = p.ghost[q];
    ++kept;
  }
  // Needs a second loop, because a ghost may refer to a particle with a higher number, whose new
  // number is not known during the copying. A ghost whose particle was dropped gets 0 and is then
  // no longer marked as a ghost.
  for (std::int64_t q = 0; q < kept; ++q) {
    if (p.ghost != nullptr && p.ghost[q] != 0) {
      const std::int32_t g = p.ghost[q];
      p.ghost[q] = g >= 1 && g <= n ? renumber[static_cast<std::size_t>(g - 1)] : 0;
    }
    p.remove[q] = 0;
  }
  count = kept;
}

// ---------------------------------------------- background-grid estimates

namespace {

// Box of the first three corners of the faces of part geometry `g`; false
// when the geometry is no part surface or its face group is empty.
bool part_surface_box(int geometry_id, double* box, bool check_part) {
  GeometryParams g;
  const int type = get_geometry(geometry_id, kCodeSph, g);
  if (type != GEOMETRY_PART) return false;
  // Called for its check of the part number alone; the result is not used. The clamp keeps the
  // cast within the integer range.
  if (check_part) part_u2i(static_cast<int>(std::trunc(std::clamp(g.value[0], -2e9, 2e9))), kCodeSph);
  const FaceRange range = geometry_face_range(round_id(g.value[1]));
  if (range.count() == 0) return false;
  const double* coord = pool_r + ip_node_coord;
  for (std::int64_t i = range.first; i <= range.last; ++i) {
    const std::int32_t* r = record(pool_i + ip_face_1, pool_i[ip_geo_list + i - 1]);
    for (int c = 0; c < 3; ++c) widen_box(box, coord + 3 * (std::int64_t{r[c]} - 1));
  }
  return true;
}

std::int64_t cells_over(const double* box, const double* spacing) {
  std::int64_t count = 1;
  for (int d = 0; d < 3; ++d) {
    const double extent = box[3 + d] - box[d];
    const double q = std::fabs(extent) / spacing[d];
    // A side whose ratio reaches 2^31, or is NaN, counts as a factor of 1. Below that, an inverted
    // side gives a negative count, which is raised to 0 and makes the whole product 0.
    count *= q < 2147483648.0 ? std::max<std::int64_t>(ceil_count(extent / spacing[d]), 0) : 1;
  }
  return count;
}

// The first spacing is mandatory and a value that is not positive is reported along with the
// geometry. The other two are optional and fall back to it in the grid estimate.
double line_spacing(int u, const SphPartLine& line) {
  const double sx = line.s[0];
  if (!(sx > 0.0)) sph_catalogue_error(kCodeSph, u + 1, kMessageInvalidNodeSpacingInGeometryWith, line.geometry_id);
  return sx;
}

}  // namespace

// Estimates one grid over all parts not skipped, using the smallest spacing found on any axis of
// any of them. Parts from 0 to 4 and from 6 to 10 with spacings 1 and 0.5 give 10 / 0.5 = 20 cells
// along that axis, gap included.
std::int64_t sph_grid_cell_estimate(const std::int32_t* skip, int skip_count) {
  const SphCommand command = sph_command();
  sph_settings.part_count = 0;
  sph_settings.particle_count = 0;
  double box[6] = {1e15, 1e15, 1e15, -1e15, -1e15, -1e15};
  // If each line is skipped, d stays 1e15 and each side of the box is -2e15. The ratio of -2 is
  // raised to 0, so the estimate is 0.
  double d = 1e15;
  for (int u = 1; u <= command.line_count; ++u) {
    ++sph_settings.part_count;
    const SphPartLine line = sph_part_line(u);
    if (std::find(skip, skip + std::max(skip_count, 0), line.part_id) != skip + std::max(skip_count, 0)) continue;
    const double sx = line_spacing(u, line);
    const double sy = line.s[1] > 0.0 ? line.s[1] : sx, sz = line.s[2] > 0.0 ? line.s[2] : sx;
    d = std::min({d, sx, sy, sz});
    part_surface_box(line.geometry_id, box, false);
  }
  const double spacing[3] = {d, d, d};
  return cells_over(box, spacing);
}

// Sizes a separate grid for each part and returns the largest, so the box is reset for each line.
// Only the first spacing is used, for all three axes. A flat part has a side of no cells and
// counts as 0.
std::int64_t sph_part_grid_cell_max() {
  const SphCommand command = sph_command();
  sph_settings.part_count = 0;
  sph_settings.particle_count = 0;
  std::int64_t most = 0;
  for (int u = 1; u <= command.line_count; ++u) {
    ++sph_settings.part_count;
    const SphPartLine line = sph_part_line(u);
    const double m = line_spacing(u, line);
    double box[6] = {1e20, 1e20, 1e20, -1e20, -1e20, -1e20};
    // A surface without faces contributes nothing.
    if (!part_surface_box(line.geometry_id, box, true)) continue;
    std::int64_t count = 1;
    for (int k = 0; k < 3; ++k) count *= std::max<std::int64_t>(ceil_count((box[3 + k] - box[k]) / m), 0);
    most = std::max(most, count);
  }
  return most;
}

}  // namespace sph
