// The signed-distance field of the structure on a regular node grid over
// the particle domain box, and the contact of soil and SPH-coupled particles
// against it: a particle closer to the structure than its contact radius is
// pushed back along the gradient of the interpolated distance.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/mesh/element_types.h"
#include "core/output/energy_ledger.h"
#include "core/particles/particle_domain.h"
#include "core/particles/structure_contact.h"
#include "core/records/surface_growth.h"

// Tabulates the signed distance from the nodes of a regular grid to the structure's faces, then
// turns that table into spring forces on particles. The build first collects candidate faces for
// each node and measures only against those. The contact reads the table back, interpolates
// distance and gradient at a particle and pushes it along the gradient. Both sides must agree on
// the box, the node counts and the storage order (x fastest, then y, then z). The contact radii
// are fixed at time 0 and shared by the later steps.
void build_structure_distance_grid(const double* box, int nx, int ny, int nz, const std::int32_t* faces,
                                   int face_count, float* vdist, double reach) {
  const int n[3] = {nx, ny, nz};
  const std::int64_t points = std::int64_t{nx} * ny * nz;
  // A node that no face comes closer to keeps this value, which is also the first bound the search
  // below has to beat.
  std::fill(vdist, vdist + points, static_cast<float>(reach));
  if (nx < 2 || ny < 2 || nz < 2) return;
  const double* center = pool_r + ip_face_center;
  const double* norm = pool_r + ip_face_norm;
  const double* size = pool_r + ip_face_size;
  const std::int32_t* ext = pool_i + ip_face_ext;
  // Index range of the points within half the face size plus the reach of
  // face f's centre, per axis.
  auto range = [&](std::int32_t f, int d, int& lo, int& hi) {
    const double c = center[3 * std::int64_t{f - 1} + d];
    const double g = 0.5 * size[f - 1] + reach;
    const double scale = (n[d] - 1) / (box[d + 3] - box[d]);
    // The clamp precedes the cast because a face far from the box could give a number no int can
    // hold. With a box from 0 to 10, 11 nodes, a centre at 5, a face size of 2 and a reach of 1, a
    // is 3 and b is 7, so lo is 4 and hi is 9.
    const double a = std::clamp((c - g - box[d]) * scale, -1.0, static_cast<double>(n[d]));
    const double b = std::clamp((c + g - box[d]) * scale, -1.0, static_cast<double>(n[d]));
    lo = std::max(1, static_cast<int>(a) + 1);
    hi = std::min(n[d], static_cast<int>(b) + 2);
  };
  // Candidate lists by counting sort: counts, prefix sums, fill.
  std::vector<std::int64_t> start(static_cast<std::size_t>(points) + 1, 0);
  auto each_point = [&](std::int32_t f, auto&& visit) {
    int lo[3], hi[3];
    for (int d = 0; d < 3; ++d) range(f, d, lo[d], hi[d]);
    for (int k = lo[2]; k <= hi[2]; ++k)
      for (int j = lo[1]; j <= hi[1]; ++j)
        for (int i = lo[0]; i <= hi[0]; ++i) visit((i - 1) + std::int64_t{nx} * ((j - 1) + std::int64_t{ny} * (k - 1)));
  };
  // Counting into p + 1 makes start[p] .. start[p + 1] the list of node p after the prefix sums.
  // The fill pass must use the same face filter and ranges, or it would write past a list.
  for (int s = 0; s < face_count; ++s)
    if (ext[faces[s] - 1] != 0) each_point(faces[s], [&](std::int64_t p) { ++start[p + 1]; });
  for (std::int64_t p = 1; p <= points; ++p) start[p] += start[p - 1];
  std::vector<std::int32_t> list(static_cast<std::size_t>(start[points]));
  std::vector<std::int64_t> fill(start.begin(), start.end() - 1);
  for (int s = 0; s < face_count; ++s)
    if (ext[faces[s] - 1] != 0) each_point(faces[s], [&](std::int64_t p) { list[fill[p]++] = faces[s]; });
  for (std::int64_t p = 0; p < points; ++p) {
    const int i = static_cast<int>(p % nx), j = static_cast<int>((p / nx) % ny), k = static_cast<int>(p / (std::int64_t{nx} * ny));
    const double x[3] = {box[0] + i * (box[3] - box[0]) / (nx - 1), box[1] + j * (box[4] - box[1]) / (ny - 1),
                         box[2] + k * (box[5] - box[2]) / (nz - 1)};
    for (std::int64_t q = start[p]; q < start[p + 1]; ++q) {
      const std::int32_t f = list[q];
      double d = 1e20;
      nearest_external_face(x, &f, 1, d, 1, 0, 0, nullptr);
      // The stored value may already be negative, so magnitudes are compared. On a tie the earlier
      // face of the list stays, and with it the sign.
      if (!(d < std::abs(double{vdist[p]}))) continue;
      const double* c = center + 3 * std::int64_t{f - 1};
      const double* nf = norm + 3 * std::int64_t{f - 1};
      const double side = (x[0] - c[0]) * nf[0] + (x[1] - c[1]) * nf[1] + (x[2] - c[2]) * nf[2];
      vdist[p] = static_cast<float>(side > 0.0 ? d : -d);
    }
  }
}

// Particle numbers count from 1. Forces are added to what the particles already carry, and the
// result is the energy stored in the springs of this call.
double distance_field_contact(std::int32_t first, std::int32_t last, const double* box, const int* counts,
                              const float* vdist, const float* coord, const float* mass, const float* rad, float* crad,
                              float* force, double t, double dt_mid, const std::int32_t* leak,
                              const std::int32_t* active) {
  double stored = 0.0;
  if (counts[0] < 2 || counts[1] < 2 || counts[2] < 2) return stored;
  double h[3];
  for (int d = 0; d < 3; ++d) h[d] = (box[d + 3] - box[d]) / (counts[d] - 1);
  if (t == 0.0)
    for (std::int32_t i = first; i <= last; ++i) crad[i - 1] = rad[i - 1];
  for (std::int32_t i = first; i <= last; ++i) {
    // Particles that left the domain or are switched off take no push: their
    // forces are not cleared, so a push would wait for them.
    if ((leak != nullptr && leak[i - 1] == 1) || (active != nullptr && active[i - 1] == 0)) continue;
    const float* x = coord + 4 * std::int64_t{i - 1};
    int c[3];
    double xi[3];
    bool inside = true;
    for (int d = 0; d < 3; ++d) {
      const double q = (x[d] - box[d]) / h[d];
      // The negated form also rejects a NaN position. Up to one cell below the box is accepted: q
      // = -0.5 truncates to cell 0 with xi = -2, and the weights 1.5 and -0.5 extrapolate the
      // field.
      if (!(q > -1.0 && q < counts[d] - 1)) {
        inside = false;
        break;
      }
      c[d] = static_cast<int>(q);  // truncation toward zero
      if (c[d] > counts[d] - 2) inside = false;
      xi[d] = 2.0 * (x[d] - box[d] - c[d] * h[d]) / h[d] - 1.0;
    }
    if (!inside) continue;
    double dist = 0.0, grad[3] = {0.0, 0.0, 0.0};
    for (int corner = 0; corner < 8; ++corner) {
      const int o[3] = {corner & 1, (corner >> 1) & 1, (corner >> 2) & 1};
      double f[3], df[3];
      for (int d = 0; d < 3; ++d) {
        const double s = o[d] == 1 ? 1.0 : -1.0;
        f[d] = 1.0 + s * xi[d];
        df[d] = s;
      }
      const double g = vdist[(c[0] + o[0]) + std::int64_t{counts[0]} *
                                                  ((c[1] + o[1]) + std::int64_t{counts[1]} * (c[2] + o[2]))];
      dist += f[0] * f[1] * f[2] / 8.0 * g;
      grad[0] += df[0] * f[1] * f[2] / 8.0 * g * 2.0 / h[0];
      grad[1] += f[0] * df[1] * f[2] / 8.0 * g * 2.0 / h[1];
      grad[2] += f[0] * f[1] * df[2] / 8.0 * g * 2.0 / h[2];
    }
    float& cr = crad[i - 1];
    if (!(cr > dist)) continue;
    // A particle that starts too close has its radius cut instead of being pushed. With a radius
    // of 0.5 and a distance of 0.3 the radius becomes 0.3, so a later distance of 0.25 is pushed
    // back for an overlap of 0.05, not 0.25.
    if (t == 0.0) {
      cr = static_cast<float>(dist);
      continue;
    }
    const double l = std::sqrt(grad[0] * grad[0] + grad[1] * grad[1] + grad[2] * grad[2]);
    if (!(l > 0.0) || !(dt_mid > 0.0)) continue;
    // With this stiffness the push alone moves a particle by a tenth of its overlap in one step,
    // whatever its mass: push * dt_mid^2 / mass = 0.1 * (cr - dist).
    const double stiffness = 0.1 * mass[i - 1] / (dt_mid * dt_mid);
    const double push = stiffness * (cr - dist);
    stored += 0.5 * stiffness * (cr - dist) * (cr - dist);
    for (int d = 0; d < 3; ++d) force[4 * std::int64_t{i - 1} + d] = static_cast<float>(force[4 * std::int64_t{i - 1} + d] + push * grad[d] / l);
  }
  return stored;
}

void distance_field_step() {
  const ParticleRunState& s = particle_run_state;
  if (named_array_empty(POOL_S, named_slot::ip_pdomain_vdist) || named_array_empty(POOL_S, named_slot::ip_pdomain_crad))
    return;
  // The third and fourth particle kinds lie behind the first two in the arrays, so one contiguous
  // range covers both.
  const std::int32_t first = s.kind_counts[0] + s.kind_counts[1] + 1;
  const std::int32_t last = s.kind_counts[0] + s.kind_counts[1] + s.kind_counts[2] + s.kind_counts[3];
  double box[6];
  for (int j = 0; j < 6; ++j) box[j] = domain_real(1 + j);
  const int counts[3] = {domain_int(45), domain_int(46), domain_int(47)};
  const double dt_mid = (run_clock.dt_prev + run_clock.dt) / 2.0;
  // The springs' stored energy joins the contact energy of the step.
  energy_totals.contact_elastic_energy +=
      distance_field_contact(first, last, box, counts, pool_s + ip_pdomain_vdist, pool_s + ip_pdomain_coord,
                             pool_s + ip_pdomain_mass, pool_s + ip_pdomain_rad, pool_s + ip_pdomain_crad,
                             pool_s + ip_pdomain_force, run_clock.time, dt_mid, pool_i + ip_pdomain_leak,
                             pool_i + ip_pdomain_active);
}
