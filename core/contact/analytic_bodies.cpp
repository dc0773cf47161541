/*
 * Keeps surface nodes out of rigid frusta by a penalty force. Set-up lengthens the two grid arrays
 * where needed and derives each body's mass, centroid fraction, frame and inertia from its end
 * points, radii and density. In a step, the surface nodes are sorted once into a coarse grid, then
 * each frustum tests just the nodes in the cells its bounding box touches. Node forces and the
 * body's reaction are added to what is already there, so overlapping bodies sum. The push-out
 * takes its moments about a centroid built from the fraction that set-up stored, so set-up must
 * come first.
 */
#include "core/contact/analytic_bodies.h"

#include <algorithm>
#include <cmath>

#include "core/contact/contact_state.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr int kMaterialWords = 100;

// Penalty factors by node kind 1..13.
constexpr double kKindFactor[13] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.1, 0.2, 2.5, 0.1406, 0.8438, 5.0625, 0.1};

void normalise(double* v) {
  double length;
  normalize_vector(v, length);
}

// A unit vector normal to the unit axis u.
void axis_normal(const double* u, double* t1) {
  // Each branch swaps two components of u, one of them the largest, and negates one, so t1 is
  // perpendicular to u and cannot vanish. For u = (1, 0, 0) the result is (0, 0, -1).
  const double ax = std::abs(u[0]), ay = std::abs(u[1]), az = std::abs(u[2]);
  const double p = std::max({ax, ay, az});
  const double q = std::min({ax, ay, az});
  if (ax == p) {
    if (u[1] == q) {
      t1[0] = u[2], t1[1] = 0.0, t1[2] = -u[0];
    } else {
      t1[0] = u[1], t1[1] = -u[0], t1[2] = 0.0;
    }
  } else if (ay == p) {
    if (u[0] == q) {
      t1[0] = -u[1], t1[1] = u[0], t1[2] = 0.0;
    } else {
      t1[0] = 0.0, t1[1] = u[2], t1[2] = -u[1];
    }
  } else if (u[0] == q) {
    t1[0] = -u[2], t1[1] = 0.0, t1[2] = u[0];
  } else {
    t1[0] = 0.0, t1[1] = -u[2], t1[2] = u[1];
  }
  normalise(t1);
}

// Cell range [first, last] (from 1) along one axis of the values lo..hi;
// empty when first > last. Values that are not finite give an empty range.
void cell_range(double lo, double hi, double lower, double size, int count, int& first, int& last) {
  // With lower 0, size 2 and count 5, the interval 3..7 gives 2.5 and 4.5, hence cells 2 to 4.
  const double a = (lo - lower) / size + 1.0;
  const double b = (hi - lower) / size + 1.0;
  if (!std::isfinite(a) || !std::isfinite(b)) {
    first = 1;
    last = 0;
    return;
  }
  // The limits differ on purpose: an interval past the upper end gives first = count + 1, one
  // below the grid gives last = 0, and both read as empty. Clamping before the cast keeps huge
  // values within int.
  first = static_cast<int>(std::clamp(std::trunc(a), 1.0, static_cast<double>(count) + 1.0));
  last = static_cast<int>(std::clamp(std::trunc(b), 0.0, static_cast<double>(count)));
}

// Unlike cell_range, this clamps to the border cells, so every node gets a valid cell. The negated
// test also sends NaN to cell 1.
int cell_index(double x, double lower, double size, int count) {
  const double c = std::trunc((x - lower) / size + 1.0);
  if (!(c >= 1.0)) return 1;
  return c >= count ? count : static_cast<int>(c);
}

// Cells are numbered from 1 with x running fastest, i + (j - 1) nx + (k - 1) nx ny. Binning and
// push-out both compute this number and must agree.
struct Grid {
  double lower[3];
  double size[3];
  int count[3];
};

// Bins the surface nodes into at most 1000 cells: heads in ptr (1001
// entries), node numbers in buk. False when there are no surface nodes.
bool bin_surface_nodes(int nodes, const double* coord, const std::int32_t* ext, std::int32_t* ptr,
                       std::int32_t* buk, Grid& g) {
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  int surface = 0;
  for (int m = 0; m < nodes; ++m) {
    if (ext != nullptr && ext[m] != 1) continue;
    ++surface;
    for (int d = 0; d < 3; ++d) {
      lo[d] = std::min(lo[d], coord[3 * std::int64_t{m} + d]);
      hi[d] = std::max(hi[d], coord[3 * std::int64_t{m} + d]);
    }
  }
  if (surface == 0) return false;
  const double largest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // The padding gives a flat mesh some thickness, so its volume and the cell edge stay above zero.
  const double pad = 0.001 * largest;
  double side[3], volume = 1.0;
  for (int d = 0; d < 3; ++d) {
    g.lower[d] = lo[d] - pad;
    side[d] = hi[d] - lo[d] + 2.0 * pad;
    volume *= side[d];
  }
  if (!std::isfinite(volume)) return false;
  const double edge = std::cbrt(volume / kAnalyticGridCells);
  for (int d = 0; d < 3; ++d) {
    const double q = std::trunc(side[d] / edge);
    // A side thinner than one edge gets one cell, as does the NaN from 0 / 0 when all nodes
    // coincide. The upper cap keeps the product of the three counts within int.
    g.count[d] = q >= 1.0 ? static_cast<int>(std::min(q, static_cast<double>(kAnalyticGridCells))) : 1;
  }
  // Rounding thin sides up to one cell can exceed the limit. A flat 10 x 10 surface starts at 79 x
  // 79 x 1 and is cut to 31 x 31 x 1 = 961 cells.
  while (g.count[0] * g.count[1] * g.count[2] > kAnalyticGridCells) {
    const int largest_count = std::max({g.count[0], g.count[1], g.count[2]});
    for (int& c : g.count)
      if (c == largest_count) --c;
  }
  // A side of zero length (all surface nodes in one point) has one cell.
  for (int d = 0; d < 3; ++d) g.size[d] = side[d] > 0.0 ? side[d] / g.count[d] : 1.0;

  // Counting sort: tally per cell, running sum to heads, then fill. Cell c owns positions ptr[c -
  // 1] to ptr[c] - 1, counted from 1; tallies 2, 0, 3 give heads 1, 3, 3, 6. The fill advances a
  // copy, because the push-out still needs the heads.
  const int cells = g.count[0] * g.count[1] * g.count[2];
  std::int32_t cursor[kAnalyticGridCells];
  std::fill_n(ptr, cells + 1, 0);
  auto cell_of = [&](int m) {
    const double* x = coord + 3 * std::int64_t{m};
    const int i = cell_index(x[0], g.lower[0], g.size[0], g.count[0]);
    const int j = cell_index(x[1], g.lower[1], g.size[1], g.count[1]);
    const int k = cell_index(x[2], g.lower[2], g.size[2], g.count[2]);
    return i + (j - 1) * g.count[0] + (k - 1) * g.count[0] * g.count[1];
  };
  for (int m = 0; m < nodes; ++m)
    if (ext == nullptr || ext[m] == 1) ++ptr[cell_of(m)];
  ptr[0] = 1;
  for (int c = 1; c <= cells; ++c) ptr[c] += ptr[c - 1];
  for (int c = 0; c < cells; ++c) cursor[c] = ptr[c];
  for (int m = 0; m < nodes; ++m)
    if (ext == nullptr || ext[m] == 1) buk[cursor[cell_of(m) - 1]++ - 1] = m + 1;
  return true;
}

// Pushes the surface nodes out of body b and adds the reaction to it.
void push_out_of_body(double* r, const Grid& g, const std::int32_t* ptr, const std::int32_t* buk,
                      const double* coord, const double* mass, float* force, const std::int32_t* type2,
                      double dt2) {
  const double* e1 = r;
  const double* e2 = r + 3;
  const double ra = r[6], rb = r[7], frac = r[8];
  double u[3] = {e2[0] - e1[0], e2[1] - e1[1], e2[2] - e1[2]};
  double length;
  normalize_vector(u, length);
  if (!(length > 0.0)) return;
  double centre[3];
  for (int d = 0; d < 3; ++d) centre[d] = (1.0 - frac) * e1[d] + frac * e2[d];

  int first[3], last[3];
  for (int d = 0; d < 3; ++d) {
    // A sphere of the end radius around each end point encloses the whole frustum, so this box may
    // be too large but misses no node inside.
    cell_range(std::min(e1[d] - ra, e2[d] - rb), std::max(e1[d] + ra, e2[d] + rb), g.lower[d], g.size[d],
               g.count[d], first[d], last[d]);
    if (first[d] > last[d]) return;
  }
  const bool straight = ra == rb;
  for (int k = first[2]; k <= last[2]; ++k)
    for (int j = first[1]; j <= last[1]; ++j)
      for (int i = first[0]; i <= last[0]; ++i) {
        const int c = i + (j - 1) * g.count[0] + (k - 1) * g.count[0] * g.count[1];
        for (int p = ptr[c - 1]; p < ptr[c]; ++p) {
          const int m = buk[p - 1];
          const double* x = coord + 3 * std::int64_t{m - 1};
          const double dv[3] = {x[0] - e1[0], x[1] - e1[1], x[2] - e1[2]};
          const double s = dot_product(dv, u);
          const double tau = s / length;
          // Nodes beyond either end plane are left alone. A NaN coordinate fails this test too.
          if (!(tau >= 0.0 && tau <= 1.0)) continue;
          // Rounding can make the difference slightly negative for a node near the axis.
          const double radial = std::sqrt(std::max(0.0, dot_product(dv, dv) - s * s));
          const double reach = ra * (1.0 - tau) + rb * tau;
          if (!(radial < reach)) continue;
          double w[3] = {dv[0] - s * u[0], dv[1] - s * u[1], dv[2] - s * u[2]};
          normalise(w);
          double n[3] = {w[0], w[1], w[2]};
          if (!straight) {
            // Outward normal of the lateral surface: w without its part
            // along the slant line h.
            const double h[3] = {length * u[0] + (rb - ra) * w[0], length * u[1] + (rb - ra) * w[1],
                                 length * u[2] + (rb - ra) * w[2]};
            // (h x w) x h equals w (h.h) - h (h.w). With length 4 and radii 2 and 1, h = 4u - w
            // and n points along 4w + u, leaning towards the narrow end.
            double hw[3];
            cross_product(h, w, hw);
            cross_product(hw, h, n);
            normalise(n);
          }
          // Acting for one step on the node's mass, this force shifts it by 0.2 times the kind
          // factor times the radial depth, whatever the mass and step size.
          const double f = node_kind_factor(type2 != nullptr ? type2[m - 1] : 1) * 0.2 * mass[m - 1] *
                           (reach - radial) / dt2;
          const double fv[3] = {f * n[0], f * n[1], f * n[2]};
          float* fm = force + 3 * std::int64_t{m - 1};
          for (int d = 0; d < 3; ++d) {
            fm[d] += static_cast<float>(fv[d]);
            r[50 + d] -= fv[d];
          }
          const double arm[3] = {x[0] - centre[0], x[1] - centre[1], x[2] - centre[2]};
          double moment[3];
          // n x arm equals arm x (-n), the moment of the opposite force on the body.
          cross_product(n, arm, moment);
          for (int d = 0; d < 3; ++d) r[53 + d] += f * moment[d];
        }
      }
}

}  // namespace

double node_kind_factor(int kind) { return kind >= 1 && kind <= 13 ? kKindFactor[kind - 1] : 1.0; }

void frustum_mass_properties(double* r, double density) {
  double u[3] = {r[3] - r[0], r[4] - r[1], r[5] - r[2]};
  double length;
  normalize_vector(u, length);
  double t1[3], t2[3];
  axis_normal(u, t1);
  cross_product(u, t1, t2);
  const double f = r[6], g = r[7];
  const double bsum = f * f + f * g + g * g;
  // Density times the frustum volume, pi/3 L (f^2 + f g + g^2); equal radii R give pi R^2 L.
  const double m = density * 1.0471975511965976 * length * bsum;
  // Equal radii give 0.5 and a cone with its tip at E2 gives 0.25. Two zero radii would divide
  // zero by zero, hence the fallback.
  const double c = bsum > 0.0 ? (f * f + 2.0 * f * g + 3.0 * g * g) / (4.0 * bsum) : 0.5;
  r[8] = c;
  r[20] = m;
  // Reads the fraction in r[8], so it must follow that assignment.
  place_analytic_body_centroid(r);
  for (int d = 0; d < 3; ++d) {
    r[24 + d] = u[d];
    r[27 + d] = t1[d];
    r[30 + d] = t2[d];
  }
  std::fill_n(r + 33, 9, 0.0);
  if (bsum > 0.0) {
    // For a cylinder nsum is 5 R^4, which gives the familiar m R^2 / 2 axially and m (R^2 / 4 +
    // L^2 / 3) across the axis at E1.
    const double nsum = f * f * f * f + g * g * g * g + f * g * bsum;
    r[33] = 0.3 * nsum * m / bsum;
    const double transverse =
        m * (3.0 * nsum + 2.0 * length * length * (f * f + 3.0 * f * g + 6.0 * g * g)) / (20.0 * bsum);
    r[37] = transverse;
    r[41] = transverse;
  }
}

void setup_efc_bodies(const std::int32_t* idata, double* rdata, const double* mat_parm, int nbody) {
  for (int b = 1; b <= nbody; ++b) {
    const int part = idata[std::int64_t{kAnalyticBodyWords} * (b - 1) + 1];
    const int material = part > 0 ? part_mat(part) : 0;
    // A body without a part or material gets zero mass and inertia, but still its centroid and
    // frame.
    const double density = material > 0 ? mat_parm[std::int64_t{kMaterialWords} * (material - 1)] : 0.0;
    frustum_mass_properties(rdata + std::int64_t{kAnalyticBodyWords} * (b - 1), density);
  }
}

void setup_analytic_bodies() {
  const int n = contact_run_state.analytic_body_count;
  if (n <= 0) return;
  // The node list of the push-out grid holds every node, also those that
  // generators added after the list was first made.
  const std::int64_t have = named_array_length(POOL_I, named_slot::ip_efc_buk);
  if (have < model_counts.node_count) db_extend_long("ip_efc_buk", 0, model_counts.node_count - have, "i");
  // One head more than there are cells, since the last one closes the last cell.
  const std::int64_t heads = named_array_length(POOL_I, named_slot::ip_efc_ptr);
  if (heads < kAnalyticGridCells + 1) db_extend_long("ip_efc_ptr", 0, kAnalyticGridCells + 1 - heads, "i");
  setup_efc_bodies(pool_i + ip_efc_idata, pool_r + ip_efc_rdata, pool_r + ip_mat_parm, n);
}

void analytic_geometry_contact_args(const std::int32_t* idata, double* rdata, std::int32_t* ptr, std::int32_t* buk,
                                    const double* coord, const double* mass, float* force, const std::int32_t* ext,
                                    const std::int32_t* type2) {
  const int bodies = contact_run_state.analytic_body_count;
  const double dt = run_clock.dt;
  // The penalty divides by dt squared, so a step that is zero, negative or NaN ends here.
  if (bodies <= 0 || !(dt > 0.0)) return;
  Grid g;
  if (!bin_surface_nodes(model_counts.node_count, coord, ext, ptr, buk, g)) return;
  for (int b = 1; b <= bodies; ++b) {
    if (idata[std::int64_t{kAnalyticBodyWords} * (b - 1)] != kAnalyticFrustum) continue;
    push_out_of_body(rdata + std::int64_t{kAnalyticBodyWords} * (b - 1), g, ptr, buk, coord, mass, force, type2,
                     dt * dt);
  }
}

void analytic_geometry_contact() {
  if (contact_run_state.analytic_body_count <= 0 || model_counts.contact_count <= 0 || run_clock.time == 0.0)
    return;
  float* force = QN_SINGLE(ip_csup_force);
  if (force == nullptr) return;
  // Null surface flags make every node count as surface, and null kind codes give every node
  // factor 1.
  analytic_geometry_contact_args(pool_i + ip_efc_idata, pool_r + ip_efc_rdata, pool_i + ip_efc_ptr,
                                 pool_i + ip_efc_buk, pool_r + ip_node_coord, pool_r + ip_node_mass, force,
                                 QN_INT(ip_node_ext), QN_INT(ip_node_type2));
}
