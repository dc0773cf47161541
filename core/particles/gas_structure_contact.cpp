// The contact of the gas particles (air and high explosive) with the
// boundary faces of the structure, once a step after the particle step.
//
// Each gas particle keeps a search budget: the distance it may still move
// relative to the structure before it must look for faces again, so most
// particles skip the search in most steps. A particle that searches tests
// the faces of the face bucket grid it can reach; when it has hit a face it
// bounces (how much is decided by the mean velocity of its gas neighbours),
// is pushed back out, and the kinetic energy it loses goes into its internal
// energy. The impulse goes to the face; the face impulses are smoothed over
// nearly coplanar neighbours, handed to the face nodes and released as
// nodal forces, a fraction each step when temporal smoothing is on.
//
// The search runs on the team, one particle at a time, and writes only the
// particle's own entries and one contact record per particle; the sums by
// face, part and blast-recording slot are folded from the records in
// particle order afterwards, so the result is the same for any team size.
#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "core/contact/face_types.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/threads/team_threads.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/model_counts.h"
#include "core/particles/blast_export.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_step.h"
#include "core/particles/structure_contact.h"
#include "core/records/run_settings.h"

#if defined(_OPENMP)
#include <omp.h>
#endif

namespace {

using particle_face::classify_face_projection;
using particle_face::FaceOutside;
using particle_face::FaceProjection;

constexpr int kNearFaces = 20;
constexpr double kLowest = -1.7976931348623157e308;
// Gas particles from which the speed cap and the face search run on the
// team: most particles of a step only spend budget (a few nanoseconds), so
// a smaller domain does not pay for waking the team.
constexpr std::int32_t kTeamGasParticles = 16384;

inline double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The contact of one gas particle in this step (face 0: none).
struct GasContactRecord {
  std::int32_t face = 0;
  std::int32_t part = 0;
  double impulse = 0.0;  // 2 m a, negative: into the face
  double normal[3] = {0.0, 0.0, 0.0};
};

// Scratch of the step, grown to the largest size seen (never model state:
// everything is rebuilt or cleared each step).
struct GasScratch {
  std::vector<std::int32_t> cell_start, cell_list, marks;
  std::vector<std::int64_t> cell_of;
  std::vector<GasContactRecord> records;
  std::vector<std::int32_t> faces;  // faces that can carry impulse
  std::vector<std::uint8_t> seen;
};
GasScratch scratch;

// The gas-particle grid of the step: cells over the enlarged domain box.
struct GasGrid {
  double x0[3] = {0.0, 0.0, 0.0}, h[3] = {1.0, 1.0, 1.0};
  std::int32_t n[3] = {1, 1, 1};
  // 1-based cell index along axis d, or 0 when outside.
  std::int32_t index(int d, double x) const {
    const double q = (x - x0[d]) / h[d];
    if (!(q >= 0.0 && q < static_cast<double>(n[d]))) return 0;
    return static_cast<std::int32_t>(q) + 1;
  }
  std::int32_t clamped(int d, double x) const {
    const double q = (x - x0[d]) / h[d];
    if (!(q >= 0.0)) return 1;
    if (!(q < static_cast<double>(n[d]))) return n[d];
    return static_cast<std::int32_t>(q) + 1;
  }
  std::int64_t cell(std::int32_t i, std::int32_t j, std::int32_t k) const {
    return (i - 1) + std::int64_t{n[0]} * ((j - 1) + std::int64_t{n[1]} * (k - 1));
  }
};

// Everything the particle loop reads, set once per call.
struct GasStep {
  float *coord = nullptr, *velo = nullptr, *mass = nullptr, *eint = nullptr, *tdet = nullptr, *old = nullptr,
        *tsearch = nullptr;
  std::int32_t *leak = nullptr, *near = nullptr;
  std::int32_t n_air = 0, n_gas = 0, n_total = 0;
  double t = 0.0, dt_prev = 0.0, dt_new = 0.0;
  double vs = 0.0, vrel = 0.0, search = 0.0, move_factor = 1.0;
  // Face buckets.
  double fb0[3] = {0.0, 0.0, 0.0}, fb1[3] = {0.0, 0.0, 0.0}, fh[3] = {1.0, 1.0, 1.0};
  std::int32_t fn[3] = {1, 1, 1};
  const std::int32_t *ptr_fbuk = nullptr, *fbuk = nullptr, *faces = nullptr;
  std::int32_t n_face = 0;
  GasGrid grid;
  const std::int32_t *cell_start = nullptr, *cell_list = nullptr;
  const double *face_center = nullptr, *face_norm = nullptr, *face_padding = nullptr, *face_area = nullptr;
  const double *node_coord = nullptr, *node_norm = nullptr;
  const std::int32_t* face_ext = nullptr;
};

// The search state of one particle.
struct GasFaceSearch {
  int found = 0;
  int crossed = 0;   // the contact face was crossed in this step
  int in_front = 0;  // the particle lies in front of a face it projects onto
  std::int32_t face = 0;
  double normal[3] = {0.0, 0.0, 0.0};
  double penetration = 0.0;
  double margin = 0.0;  // distance in front of the contact face the particle is put back to
  double vn = 0.0;
  int near_count = 0;
  double nearest = 1.0e10;
  std::int32_t old_near[kNearFaces] = {};
  std::int32_t* near = nullptr;
};

// Distance a particle pushed back out of a face keeps from it: a ten
// thousandth of the face's size, and at least four units of the last place
// of its largest single-precision coordinate, so the stored position lies
// on the particle's side of the face, also for the side test of a shell in
// the next step.
double out_of_face_margin(const double* x, double face_area) {
  const double largest = std::max({std::abs(x[0]), std::abs(x[1]), std::abs(x[2])});
  const double units = 4.0 * static_cast<double>(std::numeric_limits<float>::epsilon()) * largest;
  return std::max(units, 1.0e-4 * std::sqrt(std::max(face_area, 0.0)));
}

// Position and velocity of the mean of a face's corners.
void corner_centroid(const std::int32_t* nodes, int type, const double* coord, double* xc, double* vc) {
  const int corners = type % 2 == 1 ? 3 : 4;
  for (int d = 0; d < 3; ++d) xc[d] = vc[d] = 0.0;
  for (int k = 0; k < corners; ++k) {
    double v[3];
    coupled_node_velocity(nodes[k], v);
    for (int d = 0; d < 3; ++d) {
      if (xc != nullptr) xc[d] += coord[3 * std::int64_t{nodes[k] - 1} + d] / corners;
      vc[d] += v[d] / corners;
    }
  }
}

// Velocity of the face point with the shape values `shape`.
void face_point_velocity(const std::int32_t* nodes, int count, const double* shape, double* vf) {
  vf[0] = vf[1] = vf[2] = 0.0;
  for (int k = 0; k < count; ++k) {
    double vn[3];
    coupled_node_velocity(nodes[k], vn);
    for (int d = 0; d < 3; ++d) vf[d] += shape[k] * vn[d];
  }
}

// One face against one gas particle: updates the particle's contact record
// and its near-face list.
void test_particle_face(const GasStep& g, std::int32_t f, const double* x, const double* x_old, const double* v,
                        double extra_gap, GasFaceSearch& c) {
  if (g.face_ext[f - 1] == 0) return;
  std::int32_t nodes[16];
  const int type = contact_face_nodes(f, nodes);
  const int count = face_type_node_count(type);
  if (count == 0) return;
  const double tol = std::sqrt(1e-6 * g.face_area[f - 1]) + extra_gap;
  FaceProjection p;
  FaceOutside o;
  bool candidate = classify_face_projection(g.node_coord, g.node_norm, x, nodes, type, 0, 1, tol, g.search, p, o);
  // The signed distance of the particle in front of the face one step ago:
  // its distance now less the way it moved towards the front relative to
  // the face point it projects on. Taken from the projection, it holds for
  // a tilted or turning face as well, up to the square of the step.
  double vf[3];
  face_point_velocity(nodes, count, p.shape, vf);
  const double moved[3] = {x[0] - x_old[0] - g.dt_prev * vf[0], x[1] - x_old[1] - g.dt_prev * vf[1],
                           x[2] - x_old[2] - g.dt_prev * vf[2]};
  double before = p.cosine * p.dist - dot3(p.normal, moved);
  // A shell has two sides: a particle meets the side it was on one step
  // ago, whatever the order of the shell's nodes.
  const std::int32_t owner = pool_i[ip_face_2 + f - 1];
  if (owner > 0 && pool_i[ip_face_3 + 2 * std::int64_t{owner - 1} + 1] == 100 && before < 0.0 &&
      std::isfinite(before)) {
    reverse_face_nodes(nodes, type);
    candidate = classify_face_projection(g.node_coord, g.node_norm, x, nodes, type, 1, 1, tol, g.search, p, o);
    before = -before;
  }
  const double distance = std::abs(p.cosine) * p.dist;
  const double r = std::min(std::sqrt(distance * distance + o.distance * o.distance), p.size);
  c.nearest = std::min(c.nearest, r);
  if (candidate || r < g.search) {
    c.near_count = std::min(c.near_count + 1, kNearFaces);
    c.near[c.near_count - 1] = distance > 0.0 ? f : -f;
  }
  // The contact is the face the particle crossed in this step (it was in
  // front of the face one step ago); a face it was behind already counts
  // only while no crossed face is found, and not at all when the particle
  // is in front of another face (it is then outside, below a thin plate
  // whose far face it sees from behind). Among faces of one kind the
  // deepest wins. So a particle that went into a thin plate through one
  // face is pushed back out of that face, never out of the face beyond.
  if (candidate && distance > 0.0) c.in_front = 1;
  if (!(candidate && distance < 0.0)) return;
  const int crossed = before >= 0.0 ? 1 : 0;
  if (c.found != 0 && (crossed < c.crossed || (crossed == c.crossed && !(distance < c.penetration)))) return;
  // A face the particle was not near at its last search, found deep behind:
  // only a contact when the particle can have crossed it within the step.
  bool known = false;
  for (int i = 0; i < kNearFaces; ++i) known = known || std::abs(c.old_near[i]) == f;
  if (!known) {
    double xc[3], vc[3];
    corner_centroid(nodes, type, g.node_coord, xc, vc);
    const double rel[3] = {v[0] - vc[0], v[1] - vc[1], v[2] - vc[2]};
    if (!(p.size < 4.0 * g.dt_new * std::sqrt(dot3(rel, rel)))) return;
  }
  face_point_velocity(nodes, count, p.shape, vf);
  const double u[3] = {v[0] - vf[0], v[1] - vf[1], v[2] - vf[2]};
  // A particle that moves away from the face (its velocity changed after
  // the move that took it behind) is still put back in front of it.
  const double un = dot3(u, p.normal);
  if (!std::isfinite(un)) return;
  c.found = 1;
  c.crossed = crossed;
  c.face = f;
  for (int d = 0; d < 3; ++d) c.normal[d] = p.normal[d];
  c.penetration = distance;
  c.vn = un;
  c.margin = out_of_face_margin(x, g.face_area[f - 1]);
  c.near[c.near_count - 1] = f;
}

// Mean velocity of the gas neighbours of particle p on its side of the
// contact normal n (about 200 particles at most).
void neighbour_mean(const GasStep& g, std::int32_t p, const double* n, double* mean) {
  const float* xp = g.coord + 4 * std::int64_t{p - 1};
  const float* vp = g.velo + 4 * std::int64_t{p - 1};
  const GasGrid& G = g.grid;
  std::int32_t ci[3];
  for (int d = 0; d < 3; ++d) ci[d] = G.clamped(d, xp[d]);
  const std::int64_t own = G.cell(ci[0], ci[1], ci[2]);
  const std::int32_t in_cell = g.cell_start[own + 1] - g.cell_start[own];
  const double hmax = std::max({G.h[0], G.h[1], G.h[2]});
  double rho = 0.5 * hmax;
  if (in_cell > 200) rho *= std::cbrt(200.0 / in_cell);
  std::int32_t lo[3], hi[3];
  for (int d = 0; d < 3; ++d) {
    lo[d] = G.clamped(d, xp[d] - rho);
    hi[d] = G.clamped(d, xp[d] + rho);
  }
  double sum[3] = {vp[0], vp[1], vp[2]};
  std::int32_t count = 1;
  for (std::int32_t i = lo[0]; i <= hi[0] && count <= 200; ++i)
    for (std::int32_t j = lo[1]; j <= hi[1] && count <= 200; ++j)
      for (std::int32_t k = lo[2]; k <= hi[2] && count <= 200; ++k) {
        const std::int64_t c = G.cell(i, j, k);
        for (std::int32_t s = g.cell_start[c]; s < g.cell_start[c + 1]; ++s) {
          const std::int32_t q = g.cell_list[s - 1];
          if (q == p) continue;
          const float* xq = g.coord + 4 * std::int64_t{q - 1};
          const double dx[3] = {double{xq[0]} - xp[0], double{xq[1]} - xp[1], double{xq[2]} - xp[2]};
          if (!(std::sqrt(dot3(dx, dx)) <= hmax) || !(dot3(n, dx) > 0.0)) continue;
          const float* vq = g.velo + 4 * std::int64_t{q - 1};
          for (int d = 0; d < 3; ++d) sum[d] += vq[d];
          ++count;
        }
      }
  for (int d = 0; d < 3; ++d) mean[d] = sum[d] / count;
}

// Cell bound of the bucket range along one axis (floor, kept in range of an
// int; not-a-number gives the lowest bucket).
double bucket_floor(double q) {
  if (!(q > -1.0e9)) return -1.0e9;
  return std::min(std::floor(q), 1.0e9);
}

// Heat of one bounce of a particle of mass m whose normal speed relative to
// the face, vn (negative: approaching), becomes vn - 2a. Measured in the
// face's frame it is the kinetic energy lost there, 2 m a (vn - a); in the
// fixed frame the face's work on the particle makes up the rest, so a moving
// face neither heats nor cools the gas beyond the work it does.
double bounce_heat(double m, double vn, double a) { return 2.0 * m * a * (vn - a); }

// The face search and bounce of gas particle p; fills its record.
void gas_particle_contact(const GasStep& g, std::int32_t p, std::int32_t* marks, GasContactRecord& rec) {
  rec.face = 0;
  const std::int64_t i4 = 4 * std::int64_t{p - 1};
  if (g.leak[p - 1] != 0) return;
  GasFaceSearch c;
  c.near = g.near + kNearFaces * std::int64_t{p - 1};
  const float* xs = g.coord + i4;
  const float* vs = g.velo + i4;
  const double x[3] = {xs[0], xs[1], xs[2]}, v[3] = {vs[0], vs[1], vs[2]};
  const float* old = g.old + i4;
  const double moved[3] = {x[0] - old[0], x[1] - old[1], x[2] - old[2]};
  const double w = (1.2 * std::sqrt(dot3(moved, moved)) + g.vs * g.dt_prev) * g.move_factor;
  float& budget = g.tsearch[p - 1];
  const double reach = g.vrel * g.dt_prev;
  if (reach < budget) {
    budget = static_cast<float>(budget - w);
    return;
  }
  double e = kLowest;
  for (int d = 0; d < 3; ++d) e = std::max({e, g.fb0[d] - x[d], x[d] - g.fb1[d]});
  const double d_out = std::max(0.0, e - reach);
  if (d_out != 0.0) {
    budget = static_cast<float>(d_out - w);
    return;
  }
  // The faces near at the last search stay known until the next search, so
  // a face crossed in a step that skipped the search is still caught.
  for (int i = 0; i < kNearFaces; ++i) {
    c.old_near[i] = c.near[i];
    c.near[i] = 0;
  }
  const double x_old[3] = {old[0], old[1], old[2]};
  double lo[3], hi[3];
  std::int32_t ilo[3], ihi[3];
  for (int d = 0; d < 3; ++d) {
    lo[d] = bucket_floor((x[d] - g.fb0[d] + std::min(0.0, v[d]) * g.dt_prev) / g.fh[d]) + 1.0;
    hi[d] = bucket_floor((x[d] - g.fb0[d] + std::max(0.0, v[d]) * g.dt_prev) / g.fh[d]) + 1.0;
    ilo[d] = static_cast<std::int32_t>(std::clamp(lo[d], 1.0, static_cast<double>(g.fn[d])));
    ihi[d] = static_cast<std::int32_t>(std::clamp(hi[d], 1.0, static_cast<double>(g.fn[d])));
  }
  for (std::int32_t i = ilo[0]; i <= ihi[0]; ++i)
    for (std::int32_t j = ilo[1]; j <= ihi[1]; ++j)
      for (std::int32_t k = ilo[2]; k <= ihi[2]; ++k) {
        const std::int64_t b = i + std::int64_t{g.fn[0]} * ((j - 1) + std::int64_t{g.fn[1]} * (k - 1));
        for (std::int32_t q = g.ptr_fbuk[b - 1]; q < g.ptr_fbuk[b]; ++q) {
          const std::int32_t s = g.fbuk[q - 1];
          if (s < 1 || s > g.n_face || marks[s - 1] == p) continue;
          marks[s - 1] = p;
          const std::int32_t f = g.faces[s - 1];
          const double* cf = g.face_center + 3 * std::int64_t{f - 1};
          const double dx[3] = {x[0] - cf[0], x[1] - cf[1], x[2] - cf[2]};
          const double gap = std::abs(dot3(dx, g.face_norm + 3 * std::int64_t{f - 1})) - g.face_padding[f - 1];
          if (g.search - gap > 0.0)
            test_particle_face(g, f, x, x_old, v, w, c);
          else
            c.nearest = std::min(c.nearest, gap);
        }
      }
  double walls = c.nearest;
  for (int d = 0; d < 3; ++d)
    walls = std::min({walls, x[d] - (g.fb0[d] + (lo[d] - 1.0) * g.fh[d]), (g.fb0[d] + hi[d] * g.fh[d]) - x[d]});
  budget = static_cast<float>(walls - w);
  if (c.found == 0 || (c.crossed == 0 && c.in_front != 0)) return;

  // The bounce: the normal velocity relative to the face is reversed as far
  // as the neighbours' mean motion towards the face allows.
  double mean[3];
  neighbour_mean(g, p, c.normal, mean);
  if (g.tdet[p - 1] > g.t) mean[0] = mean[1] = mean[2] = 0.0;
  const double* n = c.normal;
  const double cbar = dot3(mean, n), vn = std::min(c.vn, 0.0);
  const double a = std::min(0.5 * vn, vn - 0.5 * std::min(0.0, cbar));
  const double m = g.mass[p - 1];
  float& eint = g.eint[p - 1];
  eint = static_cast<float>(std::max(0.0, double{eint} + bounce_heat(m, vn, a)));
  float* xs_new = g.coord + 4 * std::int64_t{g.n_total + p - 1};
  float* vs_new = g.velo + 4 * std::int64_t{g.n_total + p - 1};
  // The particle goes back in front of the face by the margin: a point
  // exactly on the face could round to its far side when stored, and a
  // shell, met from the side the particle was on, would then let it
  // through in the next step.
  const double back = c.margin - c.penetration;
  for (int d = 0; d < 3; ++d) {
    const float xn = static_cast<float>(x[d] + back * n[d]);
    xs_new[d] = xn;
    vs_new[d] = static_cast<float>(v[d] - 2.0 * a * n[d]);
  }
  // Only an approaching particle gives the face an impulse and a hit.
  if (!(a < 0.0)) return;
  rec.face = c.face;
  rec.part = face_owner_part(c.face);
  rec.impulse = 2.0 * m * a;
  for (int d = 0; d < 3; ++d) rec.normal[d] = n[d];
}

}  // namespace

GasContactGrid gas_contact_grid() {
  GasContactGrid grid;
  double lo[3], hi[3];
  for (int d = 0; d < 3; ++d) lo[d] = domain_real(71 + d), hi[d] = domain_real(74 + d);
  const double e = 0.001 * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  for (int d = 0; d < 3; ++d) {
    grid.counts[d] = std::max(1, domain_int(10 + d));
    grid.origin[d] = lo[d] - e;
    const double extent = (hi[d] + e) - grid.origin[d];
    grid.cell[d] = extent > 0.0 ? extent / static_cast<float>(grid.counts[d]) : 1.0;
  }
  return grid;
}

namespace {

// Counting sort of the gas particles in play into the gas grid; within a
// cell the list holds the particles in descending number order. The cell of
// each particle is found on the team first.
void build_gas_grid(GasStep& g, bool team) {
  GasGrid& G = g.grid;
  const GasContactGrid geometry = gas_contact_grid();
  for (int d = 0; d < 3; ++d) {
    G.n[d] = geometry.counts[d];
    G.x0[d] = geometry.origin[d];
    G.h[d] = geometry.cell[d];
  }
  const std::int64_t cells = std::int64_t{G.n[0]} * G.n[1] * G.n[2];
  std::vector<std::int32_t>& start = scratch.cell_start;
  std::vector<std::int32_t>& list = scratch.cell_list;
  std::vector<std::int64_t>& cell = scratch.cell_of;
  const std::size_t n = static_cast<std::size_t>(std::max(g.n_gas, 1));
  if (start.size() < static_cast<std::size_t>(cells + 1)) start.resize(static_cast<std::size_t>(cells + 1));
  if (list.size() < n) list.resize(n);
  if (cell.size() < n) cell.resize(n);
  std::fill(start.begin(), start.begin() + cells + 1, 0);
  const std::int32_t n_gas = g.n_gas;
  std::int64_t* of = cell.data();
  QUENTAR_STAGE_REGION(team)
  QUENTAR_FOR
  for (std::int32_t p = 1; p <= n_gas; ++p) {
    of[p - 1] = -1;
    if (g.leak[p - 1] != 0) continue;
    const float* x = g.coord + 4 * std::int64_t{p - 1};
    const std::int32_t i = G.index(0, x[0]), j = G.index(1, x[1]), k = G.index(2, x[2]);
    if (i != 0 && j != 0 && k != 0) of[p - 1] = G.cell(i, j, k);
  }
  for (std::int32_t p = 0; p < n_gas; ++p)
    if (of[p] >= 0) ++start[of[p]];
  for (std::int64_t c = 1; c <= cells; ++c) start[c] += start[c - 1];
  // start[c] is now the end of cell c: filled from the back in ascending
  // particle order, a cell lists its particles in descending order; then
  // start[c] is the first position (1-based).
  for (std::int32_t p = 1; p <= n_gas; ++p) {
    const std::int64_t c = of[p - 1];
    if (c < 0) continue;
    list[start[c] - 1] = p;
    --start[c];
  }
  for (std::int64_t c = 0; c <= cells; ++c) ++start[c];
  g.cell_start = start.data();
  g.cell_list = list.data();
}

// The faces that can carry impulse in this step: the domain's faces and,
// with spatial smoothing, their neighbours (each once).
const std::vector<std::int32_t>& impulse_faces(bool with_neighbours) {
  std::vector<std::int32_t>& list = scratch.faces;
  std::vector<std::uint8_t>& seen = scratch.seen;
  const std::int32_t first = pool_i[ip_pdomain_ptr_face];
  const std::int32_t count = pool_i[ip_pdomain_ptr_face + 1] - first;
  const std::int32_t* faces = pool_i + ip_pdomain_face + first - 1;
  const std::int32_t nf = model_counts.face_count;
  const std::int32_t* neigh = pool_i + ip_face_neigh;
  list.clear();
  if (seen.size() < static_cast<std::size_t>(nf) + 1) seen.assign(static_cast<std::size_t>(nf) + 1, 0);
  auto add = [&](std::int32_t f) {
    if (f <= 0 || f > nf || seen[f] != 0) return;
    seen[f] = 1;
    list.push_back(f);
  };
  for (std::int32_t s = 0; s < count; ++s) add(faces[s]);
  if (with_neighbours)
    for (std::int32_t s = 0; s < count; ++s)
      for (int k = 0; k < 4; ++k) add(neigh[4 * std::int64_t{faces[s] - 1} + k]);
  for (const std::int32_t f : list) seen[f] = 0;
  return list;
}

// The face impulses smoothed over nearly coplanar neighbours: each pass
// moves a tenth (scaled by the area ratio) of a face's normal impulse to
// each neighbour whose normal is within about 25 degrees. Faces give in the
// order of the domain's list; every face starts a pass from the totals of
// the pass before. `imp` holds 6 values per face: the impulse in 0, 2, 4,
// room for a pass in 1, 3, 5.
void smooth_face_impulses(int passes, const std::vector<std::int32_t>& faces, double* imp) {
  const double* area = pool_r + ip_face_area;
  const double* norm = pool_r + ip_face_norm;
  const std::int32_t* neigh = pool_i + ip_face_neigh;
  const std::int32_t* ext = pool_i + ip_face_ext;
  const std::int32_t* in_domain = pool_i + ip_pdomain_face_g2c;
  const std::int32_t nf = model_counts.face_count;
  for (int pass = 0; pass < passes; ++pass) {
    for (const std::int32_t f : faces) {
      double* r = imp + 6 * std::int64_t{f - 1};
      r[1] = r[3] = r[5] = 0.0;
    }
    for (const std::int32_t f : faces) {
      double* rf = imp + 6 * std::int64_t{f - 1};
      rf[1] += rf[0], rf[3] += rf[2], rf[5] += rf[4];
      if (in_domain[f - 1] == 0) continue;
      const double I[3] = {rf[0], rf[2], rf[4]};
      const double* nf_ = norm + 3 * std::int64_t{f - 1};
      const double in = dot3(I, nf_);
      if (in == 0.0 || !(area[f - 1] > 0.0)) continue;
      for (int k = 0; k < 4; ++k) {
        const std::int32_t h = neigh[4 * std::int64_t{f - 1} + k];
        if (h <= 0 || h > nf || ext[h - 1] == 0) continue;
        const double* nh = norm + 3 * std::int64_t{h - 1};
        if (!(dot3(nf_, nh) >= 0.9)) continue;
        const double j = 0.1 * std::sqrt(area[h - 1] / area[f - 1]) * in;
        double* rh = imp + 6 * std::int64_t{h - 1};
        rh[1] += j * nh[0], rh[3] += j * nh[1], rh[5] += j * nh[2];
        rf[1] -= j * nf_[0], rf[3] -= j * nf_[1], rf[5] -= j * nf_[2];
      }
    }
    for (const std::int32_t f : faces) {
      double* r = imp + 6 * std::int64_t{f - 1};
      r[0] = r[1], r[2] = r[3], r[4] = r[5];
      r[1] = r[3] = r[5] = 0.0;
    }
  }
}

// The fraction alpha of the soil and SPH-coupled share of every nodal store
// is what the release hands to the node of those contacts: its work at the
// node's mid-step velocity goes to the contact energy, the start half at
// the current velocity now, the end half as half-step impulses in cont_fdn
// at the next contact step. Nodes whose store the release drops lose their
// share unbooked. In node order, so any thread count books the same sum.
void release_soil_impulses(double alpha, double* store) {
  const std::int32_t nn = model_counts.node_count;
  const std::int32_t* node_ext = pool_i + ip_node_ext;
  const double* velo = pool_r + ip_node_velo;
  float* fdn = pool_s + ip_pdomain_cont_fdn;
  double work = 0.0;
  for (std::int32_t i = 0; i < nn; ++i) {
    double* s = store + 3 * std::int64_t{i};
    if (s[0] == 0.0 && s[1] == 0.0 && s[2] == 0.0) continue;
    if (node_ext[i] != 1) {
      s[0] = s[1] = s[2] = 0.0;
      continue;
    }
    for (int d = 0; d < 3; ++d) {
      const double R = alpha * s[d];
      work += 0.5 * R * velo[3 * std::int64_t{i} + d];
      float& h = fdn[3 * std::int64_t{i} + d];
      h = static_cast<float>(h + 0.5 * R);
      s[d] -= R;
    }
  }
  particle_run_state.contact_energy -= work;
}

// The face impulses to the face nodes' impulse stores, then the release of
// the fraction alpha of every store as a force over the mid-step.
void release_nodal_impulses(double alpha, double dt_mid, double t, const std::vector<std::int32_t>& faces) {
  const double* imp = pool_r + ip_pdomain_face_imp;
  float* store = pool_s + ip_pdomain_impulse;
  const double* node_norm = pool_r + ip_node_norm;
  const bool biased = domain_real(28) > 0.0f;
  // The nodes of face f and their shares of an impulse on it.
  auto shares = [&](std::int32_t f, std::int32_t* nodes, double* w) {
    face_nodes(f, nodes);
    const int type = face_type(f);
    const int n = face_type_node_count(type);
    face_node_weights(type, w);
    if (biased) normal_biased_weights(w, nodes, n, pool_r + ip_face_norm + 3 * std::int64_t{f - 1}, node_norm);
    return n;
  };
  // A face's impulse row spread over its nodes' store (float for the gas,
  // double for the soil and SPH-coupled share, with the same weights).
  auto spread = [&](const double* rows, auto* to, std::int32_t f) {
    using T = std::remove_reference_t<decltype(*to)>;
    const double* r = rows + 6 * std::int64_t{f - 1};
    if (r[0] == 0.0 && r[2] == 0.0 && r[4] == 0.0) return;
    std::int32_t nodes[16];
    double w[16];
    const int n = shares(f, nodes, w);
    for (int k = 0; k < n; ++k) {
      if (nodes[k] <= 0) continue;
      T* s = to + 3 * std::int64_t{nodes[k] - 1};
      s[0] = static_cast<T>(s[0] + w[k] * r[0]);
      s[1] = static_cast<T>(s[1] + w[k] * r[2]);
      s[2] = static_cast<T>(s[2] + w[k] * r[4]);
    }
  };
  const bool soil = !named_array_empty(POOL_R, named_slot::ip_pdomain_soil_fimp);
  double* soil_imp = soil ? pool_r + ip_pdomain_soil_fimp : nullptr;
  double* soil_store = soil ? pool_r + ip_pdomain_soil_nimp : nullptr;
  // Faces outside the domain's list hold impulse only from smoothing: they
  // hand it over and are cleared here (the domain's faces are cleared at
  // the start of the next contact step).
  const std::int32_t* in_domain = pool_i + ip_pdomain_face_g2c;
  for (const std::int32_t f : faces) {
    spread(imp, store, f);
    if (soil) spread(soil_imp, soil_store, f);
    if (in_domain[f - 1] != 0) continue;
    double* r = pool_r + ip_pdomain_face_imp + 6 * std::int64_t{f - 1};
    r[0] = r[2] = r[4] = 0.0;
    if (soil) {
      double* q = soil_imp + 6 * std::int64_t{f - 1};
      q[0] = q[2] = q[4] = 0.0;
    }
  }

  const std::int32_t nn = model_counts.node_count;
  double* force = pool_r + ip_node_force;
  double* pforce = named_array_empty(POOL_R, named_slot::ip_node_pforce) ? nullptr : pool_r + ip_node_pforce;
  const std::int32_t* node_ext = pool_i + ip_node_ext;
  const bool air = domain_int(1) > 0;
  QUENTAR_STAGE_REGION(node_stage_threads_pay(nn))
  QUENTAR_FOR
  for (std::int32_t i = 0; i < nn; ++i) {
    float* s = store + 3 * std::int64_t{i};
    if (node_ext[i] != 1) {
      s[0] = s[1] = s[2] = 0.0f;
      continue;
    }
    const double I[3] = {s[0], s[1], s[2]};
    const double m = std::sqrt(dot3(I, I));
    if (m == 0.0) continue;
    const double b = alpha * m;
    double R[3];
    for (int d = 0; d < 3; ++d) R[d] = b * I[d] / m;
    for (int d = 0; d < 3; ++d) force[3 * std::int64_t{i} + d] += R[d] / dt_mid;
    if (pforce != nullptr) {
      double* pf = pforce + 3 * std::int64_t{i};
      if (dot3(R, node_norm + 3 * std::int64_t{i}) > 0.0)
        pf[0] -= b;
      else
        pf[0] += b;
      if (air && pf[0] != 0.0 && pf[1] == 0.0) pf[1] = t;
    }
    for (int d = 0; d < 3; ++d) s[d] = static_cast<float>(I[d] - R[d]);
  }
  if (soil) release_soil_impulses(alpha, soil_store);
}

}  // namespace

void particle_domain_gs_() {
  const ParticleRunState& st = particle_run_state;
  if (particle_coupling_on_device_module() || run_clock.time > domain_real(26)) return;
  double limit2 = domain_real(62);
  if (limit2 == 0.0) limit2 = 1e20;
  GasStep g;
  g.coord = pool_s + ip_pdomain_coord, g.velo = pool_s + ip_pdomain_velo, g.mass = pool_s + ip_pdomain_mass;
  g.eint = pool_s + ip_pdomain_eint, g.tdet = pool_s + ip_pdomain_tdet, g.old = pool_s + ip_pdomain_old_coord;
  g.tsearch = pool_s + ip_pdomain_tsearch;
  g.leak = pool_i + ip_pdomain_leak, g.near = pool_i + ip_pdomain_nearface;
  g.n_air = st.kind_counts[0];
  g.n_gas = st.kind_counts[0] + st.kind_counts[1];
  g.n_total = st.particle_count;
  const std::int32_t first_face = pool_i[ip_pdomain_ptr_face];
  g.n_face = pool_i[ip_pdomain_ptr_face + 1] - first_face;
  const bool gpu = run_settings.gpu_particles > 0 && particle_gpu_hooks.step != nullptr;

  // The speed cap, with the kinetic energy above the limit moved into the
  // internal energy; the largest squared speed after it.
  double vp2 = 0.0;
  const std::int32_t n_gas = g.n_gas;
  const bool team = n_gas >= kTeamGasParticles;
  QUENTAR_STAGE_REGION(team)
  {
    double local = kLowest;
    QUENTAR_FOR
    for (std::int32_t p = 1; p <= n_gas; ++p) {
      if (g.leak[p - 1] == 1) continue;
      float* v = g.velo + 4 * std::int64_t{p - 1};
      double w = double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2];
      if (w > limit2) {
        const double s = std::sqrt(limit2 / w);
        for (int d = 0; d < 3; ++d) v[d] = static_cast<float>(v[d] * s);
        g.eint[p - 1] = static_cast<float>(g.eint[p - 1] + 0.5 * g.mass[p - 1] * (w - limit2));
        w = double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2];
      }
      local = std::max(local, w);
    }
    // Shadow slots: the search writes the results of particle p to slot
    // N + p, since every thread reads slot p of the gas particles.
    QUENTAR_FOR
    for (std::int32_t p = 1; p <= n_gas; ++p)
      for (int d = 0; d < 3; ++d) {
        g.coord[4 * std::int64_t{g.n_total + p - 1} + d] = g.coord[4 * std::int64_t{p - 1} + d];
        g.velo[4 * std::int64_t{g.n_total + p - 1} + d] = g.velo[4 * std::int64_t{p - 1} + d];
      }
    QUENTAR_PRAGMA(omp critical(particle_gas_speed))
    vp2 = std::max(vp2, local);
  }
  if (gpu && g.n_face == 0) return;
  build_gas_grid(g, team);

  // Speed bound of the structure.
  double vs2 = 0.0;
  {
    const std::int32_t first = pool_i[ip_pdomain_ptr_node];
    const std::int32_t count = pool_i[ip_pdomain_ptr_node + 1] - first;
    const std::int32_t* list = pool_i + ip_pdomain_node + first - 1;
    const std::int32_t* ext = pool_i + ip_node_ext;
    const std::int32_t* free_flag = named_array_empty(POOL_I, named_slot::ip_node_free) ? nullptr : pool_i + ip_node_free;
    const double* velo = pool_r + ip_node_velo;
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t n = list[k];
      if (n <= 0 || ext[n - 1] != 1 || (free_flag != nullptr && free_flag[n - 1] != 0)) continue;
      const double* v = velo + 3 * std::int64_t{n - 1};
      vs2 = std::max(vs2, dot3(v, v));
    }
  }
  g.t = run_clock.time, g.dt_prev = run_clock.dt_prev, g.dt_new = run_clock.dt;
  g.vs = std::sqrt(vs2);
  g.vrel = std::sqrt(vp2) + g.vs;
  g.search = 1.1 * g.dt_prev * g.vrel * (st.element_particle_mode == 1 ? 2.0 : 1.0);
  g.move_factor = st.element_particle_mode == 1 ? 1.5 : 1.0;
  for (int d = 0; d < 3; ++d) {
    g.fb0[d] = domain_real(51 + d), g.fb1[d] = domain_real(54 + d);
    g.fn[d] = std::max(1, domain_int(13 + d));
    const double extent = g.fb1[d] - g.fb0[d];
    g.fh[d] = extent > 0.0 ? extent / static_cast<float>(g.fn[d]) : 1.0;
  }
  g.ptr_fbuk = pool_i + ip_pdomain_ptr_fbuk, g.fbuk = pool_i + ip_pdomain_fbuk;
  g.faces = pool_i + ip_pdomain_face + first_face - 1;
  g.face_center = pool_r + ip_face_center, g.face_norm = pool_r + ip_face_norm;
  g.face_padding = pool_r + ip_face_padding, g.face_area = pool_r + ip_face_area;
  g.node_coord = pool_r + ip_node_coord, g.node_norm = pool_r + ip_node_norm;
  g.face_ext = pool_i + ip_face_ext;

  // The search, one contact record per particle. Visit marks are per
  // thread and valid while they hold the particle being searched.
  const int threads = team ? std::max(1, team_threads()) : 1;
  const std::size_t mark_size = static_cast<std::size_t>(std::max(g.n_face, 1)) * threads;
  if (scratch.marks.size() < mark_size) scratch.marks.resize(mark_size);
  std::fill(scratch.marks.begin(), scratch.marks.begin() + static_cast<std::ptrdiff_t>(mark_size), 0);
  if (scratch.records.size() < static_cast<std::size_t>(n_gas)) scratch.records.resize(static_cast<std::size_t>(n_gas));
  GasContactRecord* records = scratch.records.data();
  std::int32_t* marks = scratch.marks.data();
  if (g.n_face > 0) {
    QUENTAR_STAGE_REGION(team)
    {
#if defined(_OPENMP)
      const int self = omp_get_thread_num();
#else
      const int self = 0;
#endif
      std::int32_t* own = marks + static_cast<std::int64_t>(self) * std::max(g.n_face, 1);
      QUENTAR_PRAGMA(omp for schedule(dynamic, 256))
      for (std::int32_t p = 1; p <= n_gas; ++p) gas_particle_contact(g, p, own, records[p - 1]);
    }
  } else {
    for (std::int32_t p = 1; p <= n_gas; ++p) records[p - 1].face = 0;
  }

  // Back from the shadow slots; the records folded in particle order.
  double* ascii = pool_r + ip_pdomain_ascii;
  double* face_imp = pool_r + ip_pdomain_face_imp;
  const bool blast = blast_recording_on();
  const std::int32_t parts = model_counts.part_count;
  QUENTAR_STAGE_REGION(team)
  QUENTAR_FOR
  for (std::int32_t p = 1; p <= n_gas; ++p)
    for (int d = 0; d < 3; ++d) {
      g.coord[4 * std::int64_t{p - 1} + d] = g.coord[4 * std::int64_t{g.n_total + p - 1} + d];
      g.velo[4 * std::int64_t{p - 1} + d] = g.velo[4 * std::int64_t{g.n_total + p - 1} + d];
      g.old[4 * std::int64_t{p - 1} + d] = g.coord[4 * std::int64_t{p - 1} + d];
    }
  for (std::int32_t p = 1; p <= n_gas; ++p) {
    const GasContactRecord& r = records[p - 1];
    if (r.face == 0) continue;
    const double J[3] = {r.impulse * r.normal[0], r.impulse * r.normal[1], r.impulse * r.normal[2]};
    if (blast) record_blast_face_impulse(r.face, -r.impulse);
    if (r.part >= 1 && r.part <= parts) {
      double* a = ascii + 20 * std::int64_t{r.part - 1} + (p <= g.n_air ? 0 : 3);
      for (int d = 0; d < 3; ++d) a[d] += J[d];
      ascii[20 * std::int64_t{r.part - 1} + 12] += 1.0;
    }
    double* fi = face_imp + 6 * std::int64_t{r.face - 1};
    fi[0] += J[0], fi[2] += J[1], fi[4] += J[2];
  }
  ++domain_int(31);
  const double dt_mid = (g.dt_prev + g.dt_new) / 2.0;
  const double tau = domain_real(27);
  const double alpha = tau != 0.0 ? 1.0 - std::exp(-g.dt_new / tau) : 1.0;

  const long passes = std::lround(double{domain_real(28)});
  const std::vector<std::int32_t>& faces = impulse_faces(passes > 0);
  if (passes > 0) {
    smooth_face_impulses(static_cast<int>(std::min(passes, 100L)), faces, pool_r + ip_pdomain_face_imp);
    // The soil and SPH-coupled share goes the same way.
    if (!named_array_empty(POOL_R, named_slot::ip_pdomain_soil_fimp))
      smooth_face_impulses(static_cast<int>(std::min(passes, 100L)), faces, pool_r + ip_pdomain_soil_fimp);
  }
  if (dt_mid > 0.0 && std::isfinite(alpha)) release_nodal_impulses(alpha, dt_mid, g.t, faces);
  if (blast) record_blast_peaks();
}
