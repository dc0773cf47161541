/*
 * Sorts particles into a search grid, collides pairs, tests the local gas temperature, reflects
 * particles at walls, times detonation fronts and books soil and kinetic energy.
 * particle_bucket_grid has to run before gas_temperature_exceeds, which reads its starts and list
 * with the same grid. detonation_arrival_times builds a grid of its own, with another start
 * convention. soil_pair_contact collects friction and damping forces that soil_contact_work turns
 * into work and then clears. Particles with leak flag 1 are passed over by the grid, the front and
 * the energy sums.
 */
#include "core/particles/particle_routines.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <string>

#include "core/mesh/bucket_grid.h"
#include "core/database/run_state.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/mesh/element_accessors.h"
#include "core/particles/particle_domain.h"
#include "core/particles/particle_step.h"

namespace {

// 0.029 kg/mol, the molar mass of air, over three times the gas constant
// (both as singles): variance [m^2/s^2] times this is a temperature [K].
constexpr double kTemperaturePerVariance = double{0.029f} / double{24.9435f};
// Arrival time of a group member the front has not reached. It is finite, so it compares and
// converts like a real time.
constexpr float kNever = 1.0e20f;

// Scratch of the grid build, grown to the largest range seen (no model state).
std::vector<std::int64_t> cell_of_particle;

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Counts of a grid of cells of edge `edge` over the extents, at most `target`
// cells together.
void grid_counts(const double* extent, double edge, std::int32_t target, std::int32_t* n) {
  for (int d = 0; d < 3; ++d) {
    const double c = edge > 0.0 ? extent[d] / edge : 0.0;
    // A quotient that is not finite or reaches the target is not cast, since converting an
    // out-of-range double to an integer is undefined; the axis starts from the target instead.
    n[d] = std::isfinite(c) && c < static_cast<double>(target) ? static_cast<std::int32_t>(c) + 1 : std::max(target, 1);
  }
  lower_counts_to_target(n, std::max(target, 1));
}

}  // namespace

// ---------------------------------------------------------------- grid

void particle_bucket_grid(std::int32_t first, std::int32_t last, const float* coord, std::int32_t* start,
                          std::int32_t* list, const std::int32_t* leak, const std::int32_t* active, double radius,
                          ParticleCellGrid& g) {
  double lo[3] = {1e10, 1e10, 1e10}, hi[3] = {-1e10, -1e10, -1e10};
  bool any = false;
  for (std::int32_t i = first; i <= last; ++i) {
    if (leak[i - 1] == 1 || active[i - 1] == 0) continue;
    any = true;
    const float* x = coord + 4 * std::int64_t{i - 1};
    for (int d = 0; d < 3; ++d) lo[d] = std::min(lo[d], double{x[d]}), hi[d] = std::max(hi[d], double{x[d]});
  }
  // With nobody in play the bounds are still inverted and would give negative extents, so a large
  // fixed box takes their place.
  if (!any)
    for (int d = 0; d < 3; ++d) lo[d] = -1e10, hi[d] = 1e10;
  // The margin is taken from the longest side so that a flat cloud still has thickness: a sheet of
  // 2 x 1 x 0 with radius 0 gets extents 2.004, 1.004 and 0.004.
  const double largest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  double extent[3];
  for (int d = 0; d < 3; ++d) {
    g.box_min[d] = lo[d] - radius - 0.001 * largest;
    g.box_max[d] = hi[d] + radius + 0.001 * largest;
    extent[d] = g.box_max[d] - g.box_min[d];
  }
  // About one cell per particle of the range, leaked ones included. The cell count stays within
  // this target, so `start` needs at most last - first + 2 entries.
  const std::int32_t target = std::max(1, last - first + 1);
  grid_counts(extent, std::cbrt(extent[0] * extent[1] * extent[2] / target), target, g.n);
  for (int d = 0; d < 3; ++d) g.size[d] = extent[d] / g.n[d];

  // Counting sort: counts, running sums, fill in ascending particle order.
  // The cell of each listed particle is kept from the counting pass.
  const std::int64_t cells = g.cell_count();
  std::fill(start, start + cells + 1, 0);
  // The scratch is shared by all calls, so two grid builds must not run at the same time.
  if (cell_of_particle.size() < static_cast<std::size_t>(target)) cell_of_particle.resize(static_cast<std::size_t>(target));
  for (std::int32_t i = first; i <= last; ++i) {
    if (leak[i - 1] == 1 || active[i - 1] == 0) continue;
    const float* x = coord + 4 * std::int64_t{i - 1};
    const std::int64_t c = g.cell(g.axis_cell(0, x[0]), g.axis_cell(1, x[1]), g.axis_cell(2, x[2]));
    cell_of_particle[i - first] = c;
    // Counting one slot to the right makes start[c], after the running sums, the number of
    // particles in the cells before c, which is the first free position of cell c.
    ++start[c + 1];
  }
  for (std::int64_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  for (std::int32_t i = first; i <= last; ++i) {
    if (leak[i - 1] == 1 || active[i - 1] == 0) continue;
    list[start[cell_of_particle[i - first]]++] = i;
  }
  // The fill moved every start to the next cell's: shift back and make 1-based.
  for (std::int64_t c = cells; c > 0; --c) start[c] = start[c - 1] + 1;
  start[0] = 1;
}

// ---------------------------------------------------------------- collision

int particle_pair_collision(float* x_i, float* x_j, float* v_i, float* v_j, double m_i, double m_j, float& e_i,
                            float& e_j, double xi_i, double xi_j, bool holds_i, bool holds_j, const double* u0,
                            double tau) {
  // Solves for the impulse b along the line of centres at time tau. Nothing is written before the
  // last early return, so a result of 0 leaves both particles as they were.
  double dx[3], dv[3], wi[3], wj[3], yi[3], yj[3], n[3];
  for (int d = 0; d < 3; ++d) {
    dx[d] = double{x_j[d]} - x_i[d];
    dv[d] = double{v_j[d]} - v_i[d];
  }
  if (dot(dx, dv) >= 0.0) return 0;
  if (!(m_i > 0.0) || !(m_j > 0.0)) return 0;
  for (int d = 0; d < 3; ++d) {
    wi[d] = v_i[d] - u0[d];
    wj[d] = v_j[d] - u0[d];
    yi[d] = x_i[d] + tau * v_i[d];
    yj[d] = x_j[d] + tau * v_j[d];
    n[d] = yi[d] - yj[d];
  }
  const double length = std::sqrt(dot(n, n));
  if (!(length > 0.0)) return 0;
  for (double& c : n) c /= length;
  // Only gas and explosive particles hold internal energy in the balance: a
  // soil grain or a material particle takes part with none and keeps its own
  // untouched, its share of the collision's internal energy goes to its gas
  // partner (a share left on the grain, negative when the exchange cannot be
  // met, would be booked nowhere while the grain stays in the box).
  const double ei = holds_i ? double{e_i} : 0.0, ej = holds_j ? double{e_j} : 0.0;
  const double D = ((1.0 + xi_i) / m_i + (1.0 + xi_j) / m_j) / 2.0;
  // Applying b with opposite signs keeps the momentum. Energy then requires b*b + O*b + E + 2*a/D
  // = 0, where after the hit each side holds xi times its kinetic energy, plus a, as internal
  // energy.
  const double E = (0.5 * (xi_i * m_i * dot(wi, wi) + xi_j * m_j * dot(wj, wj)) - ei - ej) / D;
  const double N = (1.0 + xi_j) * dot(n, wj) - (1.0 + xi_i) * dot(n, wi);
  const double O = N / D;
  const double P = O * O / 4.0 - E;
  double a = 0.0, b = 0.0;
  // With a = 0 the lower root is taken. If the roots are not real, b sits at the vertex and a =
  // D*P/2 closes the balance. With E = 0 the roots are 0 and -O: two masses of 1 with xi 0 and no
  // internal energy, meeting at speeds 1 and -1, give D = 1, O = 2 and b = -2, and swap their
  // velocities.
  if (E != 0.0 && P >= 0.0) {
    b = -O / 2.0 - std::sqrt(P);
  } else if (E != 0.0) {
    a = D * P / 2.0;
    b = -O / 2.0;
  } else {
    b = -O;
  }
  // n points from j to i, so a positive b would pull the two together.
  if (b > 0.0 || !std::isfinite(b)) return 0;
  for (int d = 0; d < 3; ++d) {
    wi[d] -= b / m_i * n[d];
    wj[d] += b / m_j * n[d];
  }
  const double share_i = 0.5 * xi_i * m_i * dot(wi, wi) + a, share_j = 0.5 * xi_j * m_j * dot(wj, wj) + a;
  if (holds_i) e_i = static_cast<float>(holds_j ? share_i : share_i + share_j);
  if (holds_j) e_j = static_cast<float>(holds_i ? share_j : share_i + share_j);
  // Positions are set back so that moving for tau at the new velocity ends at the meeting point y.
  // A move over the whole step from the new x then contains the bounce.
  for (int d = 0; d < 3; ++d) {
    const double vi = wi[d] + u0[d], vj = wj[d] + u0[d];
    v_i[d] = static_cast<float>(vi);
    v_j[d] = static_cast<float>(vj);
    x_i[d] = static_cast<float>(yi[d] - tau * vi);
    x_j[d] = static_cast<float>(yj[d] - tau * vj);
  }
  return 1;
}

// ---------------------------------------------------------------- temperature

double gas_temperature(double variance, double velocity_factor) {
  // For example, 2.58e11 mm^2/s^2 with a factor of 1000 is 2.58e5 m^2/s^2, or about 300 K.
  return variance / (velocity_factor * velocity_factor) * kTemperaturePerVariance;
}

// Needs the grid, starts and list of one and the same particle_bucket_grid call. The kind of a
// neighbour is not looked at: what counts as gas is the range which that call sorted.
int gas_temperature_exceeds(std::int32_t i, const ParticleCellGrid& g, const std::int32_t* start,
                            const std::int32_t* list, const float* coord, const float* velo, const float* mass,
                            const float* rad, const float* cinit, double velocity_factor) {
  const float* xi = coord + 4 * std::int64_t{i - 1};
  const double s = 5.0 * rad[i - 1];
  std::int32_t lo[3], hi[3];
  for (int d = 0; d < 3; ++d) {
    lo[d] = g.axis_cell(d, xi[d] - s);
    hi[d] = g.axis_cell(d, xi[d] + s);
  }
  // Two passes over the particles within s: the mean velocity, then the
  // mass-weighted variance about it.
  double total = 0.0, momentum[3] = {0.0, 0.0, 0.0}, variance = 0.0;
  for (int pass = 1; pass <= 2; ++pass) {
    double mean[3] = {0.0, 0.0, 0.0};
    if (pass == 2) {
      // Without mass nearby there is no mean and no temperature; this also keeps the final
      // division by total defined.
      if (!(total > 0.0)) return 0;
      for (int d = 0; d < 3; ++d) mean[d] = momentum[d] / total;
    }
    for (std::int32_t k = lo[2]; k <= hi[2]; ++k)
      for (std::int32_t j = lo[1]; j <= hi[1]; ++j)
        for (std::int32_t c = lo[0]; c <= hi[0]; ++c) {
          const std::int64_t cell = g.cell(c, j, k);
          for (std::int32_t e = start[cell]; e < start[cell + 1]; ++e) {
            const std::int32_t q = list[e - 1];
            const float* xq = coord + 4 * std::int64_t{q - 1};
            const double r[3] = {double{xq[0]} - xi[0], double{xq[1]} - xi[1], double{xq[2]} - xi[2]};
            if (!(dot(r, r) < s * s)) continue;
            const float* vq = velo + 4 * std::int64_t{q - 1};
            const double m = mass[q - 1];
            if (pass == 1) {
              total += m;
              for (int d = 0; d < 3; ++d) momentum[d] += m * vq[d];
            } else {
              // Only motion about the mean counts as heat: equal masses at 300 and 500 m/s on one
              // axis have a variance of 10000 and so about 12 K, however fast they drift together.
              const double w[3] = {vq[0] - mean[0], vq[1] - mean[1], vq[2] - mean[2]};
              variance += m * dot(w, w);
            }
          }
        }
  }
  return gas_temperature(variance / total, velocity_factor) > cinit[5 * std::int64_t{i - 1}] ? 1 : 0;
}

// ---------------------------------------------------------------- walls

void wall_reflect(int axis, int closed, double wall, double* x, double* v, std::int32_t& leak, double e, double m,
                  double& damping) {
  const int a = axis - 1;
  if (closed == 1) {
    // The loss has to be booked before v changes. With e = 0.5, wall 10, x = 10.4 and v = 8 the
    // particle lands at 9.8 with v = -4, and 24 times m is booked.
    damping += 0.5 * m * (1.0 - e * e) * v[a] * v[a];
    x[a] = (1.0 + e) * wall - e * x[a];
    v[a] = -e * v[a];
  } else {
    leak = 1;
  }
}

// ---------------------------------------------------------------- front

void detonation_arrival_times(std::int32_t id, std::int32_t first, std::int32_t last, double t) {
  const float* coord = pool_s + ip_pdomain_coord;
  const std::int32_t* leak = pool_i + ip_pdomain_leak;
  std::int32_t* fdet = pool_i + ip_pdomain_fdet;
  float* tdet = pool_s + ip_pdomain_tdet;
  const std::int32_t count = last - first + 1;
  if (count <= 0) return;
  auto in_play = [&](std::int32_t p) { return leak[p - 1] != 1; };
  auto x = [&](std::int32_t p, int d) { return double{coord[4 * std::int64_t{p - 1} + d]}; };
  auto distance = [&](std::int32_t p, std::int32_t q) {
    const double r[3] = {x(p, 0) - x(q, 0), x(p, 1) - x(q, 1), x(p, 2) - x(q, 2)};
    return std::sqrt(dot(r, r));
  };

  // Origin: the member in play with the smallest arrival time. A group
  // without a member in play has no front.
  std::int32_t origin = 0;
  // tdet is read here before it is reset below, so the times already stored for the group choose
  // the origin; on a tie the lower particle number wins.
  for (std::int32_t p = first; p <= last; ++p)
    if (in_play(p) && fdet[p - 1] == id && (origin == 0 || tdet[p - 1] < tdet[origin - 1])) origin = p;
  if (origin == 0) return;
  const double reach = 7.0 * pool_s[ip_pdomain_rad + first - 1];

  // Grid of the explosive particles in play.
  ParticleCellGrid g;
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  for (std::int32_t p = first; p <= last; ++p)
    if (in_play(p))
      for (int d = 0; d < 3; ++d) lo[d] = std::min(lo[d], x(p, d)), hi[d] = std::max(hi[d], x(p, d));
  const double largest = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  double extent[3];
  for (int d = 0; d < 3; ++d) {
    g.box_min[d] = lo[d] - 0.001 * largest;
    extent[d] = hi[d] - lo[d] + 0.002 * largest;
  }
  // The counts are laid out for an edge no smaller than reach: with reach 7 and extent 20 there
  // are 3 cells of 6.67. An axis of several cells keeps them at least half of reach wide, so the
  // cells around a particle hold everything within 0.5 reach, the distance that decides joining.
  grid_counts(extent, std::max(std::cbrt(extent[0] * extent[1] * extent[2] / count), reach), count, g.n);
  for (int d = 0; d < 3; ++d) g.size[d] = extent[d] / g.n[d];
  const std::int64_t cells = g.cell_count();
  // Starts are 0-based here: a cell holds list[start[c]] up to list[start[c + 1] - 1], unlike the
  // lists of particle_bucket_grid.
  std::vector<std::int32_t> start(static_cast<std::size_t>(cells + 1), 0), list;
  list.reserve(static_cast<std::size_t>(count));
  auto cell_of = [&](std::int32_t p) { return g.cell(g.axis_cell(0, x(p, 0)), g.axis_cell(1, x(p, 1)), g.axis_cell(2, x(p, 2))); };
  for (std::int32_t p = first; p <= last; ++p)
    if (in_play(p)) ++start[cell_of(p) + 1];
  for (std::int64_t c = 0; c < cells; ++c) start[c + 1] += start[c];
  list.assign(static_cast<std::size_t>(start[cells]), 0);
  {
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (std::int32_t p = first; p <= last; ++p)
      if (in_play(p)) list[fill[cell_of(p)]++] = p;
  }

  // First ring around the origin.
  std::vector<std::int8_t> flag(static_cast<std::size_t>(count), 0);
  const std::int32_t x0 = origin;
  std::vector<std::int32_t> members;
  for (std::int32_t p = first; p <= last; ++p)
    if (in_play(p) && fdet[p - 1] == id) members.push_back(p);
  std::vector<double> origin_distance(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) origin_distance[k] = distance(members[k], x0);
  for (std::int32_t p : members) tdet[p - 1] = kNever;
  // The origin is itself a member at distance 0 and gets time t. If reach fails even for the
  // origin, the second attempt starts from the nearest distance alone.
  double s = reach;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int reached = 0;
    double nearest = 1e300;
    for (std::size_t k = 0; k < members.size(); ++k) {
      const std::int32_t p = members[k];
      const double r = origin_distance[k];
      nearest = std::min(nearest, r);
      if (!(r <= s)) continue;
      tdet[p - 1] = static_cast<float>(r / std::max(particle_front_velocity(p, r), 1e-6) + t);
      flag[p - first] = 1;
      ++reached;
    }
    if (reached > 0) break;
    s = 1.00001 * nearest;
  }

  // Sweeps: particles joined in one sweep pass the front on from the next.
  for (std::int32_t sweep = 0; sweep < count; ++sweep) {
    int joined = 0;
    for (std::int32_t v : members) {
      // A flag is 0 for a particle not reached, 1 for one reached before the present sweep and -1
      // for one that joined during it.
      if (flag[v - first] != 0) continue;
      const std::int32_t ci = g.axis_cell(0, x(v, 0)), cj = g.axis_cell(1, x(v, 1)), ck = g.axis_cell(2, x(v, 2));
      double f = 1e300, a = 1e300;
      for (std::int32_t k = std::max(1, ck - 1); k <= std::min(g.n[2], ck + 1); ++k)
        for (std::int32_t j = std::max(1, cj - 1); j <= std::min(g.n[1], cj + 1); ++j)
          for (std::int32_t i = std::max(1, ci - 1); i <= std::min(g.n[0], ci + 1); ++i) {
            const std::int64_t c = g.cell(i, j, k);
            for (std::int32_t e = start[c]; e < start[c + 1]; ++e) {
              const std::int32_t q = list[e];
              // Leaving out the members that joined in this sweep keeps the result independent of
              // the order of the members. Particles of other groups are in the list too, but their
              // flag stays 0.
              if (flag[q - first] != 1) continue;
              const double r = distance(v, q);
              if (!(r < reach)) continue;
              f = std::min(f, r);
              a = std::min(a, double{tdet[q - 1]} + r / std::max(particle_front_velocity(v, r), 1e-6));
            }
          }
      // The nearest reached neighbour decides whether v joins, but its time is the earliest over
      // the neighbours found within reach. Members across a wider gap keep kNever.
      if (f < 0.5 * reach) {
        flag[v - first] = -1;
        tdet[v - 1] = static_cast<float>(a);
        ++joined;
      }
    }
    for (std::int8_t& m : flag)
      if (m == -1) m = 1;
    if (joined == 0) break;
  }

  // The group is used up.
  for (std::int32_t p = first; p <= last; ++p)
    if (fdet[p - 1] == id) fdet[p - 1] = 0;
}

// ---------------------------------------------------------------- bookkeeping

void element_particles_leak(int mode) {
  if (particle_run_state.model_switch == 0 || particle_run_state.particle_count <= 0) return;
  const std::int32_t n = particle_run_state.kind_counts[0] + particle_run_state.kind_counts[1] +
                         particle_run_state.kind_counts[2];
  const std::int32_t* element = pool_i + ip_pdomain_element;
  std::int32_t* leak = pool_i + ip_pdomain_leak;
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t e = element[2 * std::int64_t{i - 1}];
    if (e == 0) continue;
    const std::int32_t type = element[2 * std::int64_t{i - 1} + 1];
    // A type outside 1 .. 9 counts as intact without a look at the fail flag. Particles of a
    // failed element keep the leak flag they have, so those in play stay there through a mode 2
    // call.
    const bool intact = type < 1 || type > 9 || element_fail_flag_checked(e, type) != 1;
    if (intact) leak[i - 1] = mode == 2 ? 1 : 0;
  }
}

// The force f acts on j and -f on i, so the pair's momentum is kept. With mu = 0 the stored spring
// s_t is left as it is.
void soil_pair_contact(std::int32_t i, std::int32_t j, double r_i, double r_j, const double* n, const double* v_rel,
                       double dist, double k, double mu, double c, double b, double dt_prev, float* force,
                       float* fforce, float* dforce, double* s_t, double& energy) {
  const double delta = std::max(0.0, r_i + r_j - dist);
  const double vn = n[0] * v_rel[0] + n[1] * v_rel[1] + n[2] * v_rel[2];
  double ft[3] = {0.0, 0.0, 0.0};
  if (mu != 0.0) {
    for (int d = 0; d < 3; ++d) s_t[d] += (v_rel[d] - vn * n[d]) * dt_prev;
    // The spring slips at the smaller of two lengths: mu 0.5, overlap 0.002, radii summing to 0.02
    // and b 0.05 give min(0.001, 0.0005) = 0.0005. k times the first is the Coulomb limit mu * k *
    // delta. The stored s_t is shortened, not just the force, so the slip is permanent.
    const double limit = std::min(mu * delta, mu * (r_i + r_j) * b);
    const double len = std::sqrt(s_t[0] * s_t[0] + s_t[1] * s_t[1] + s_t[2] * s_t[2]);
    if (len > limit && len > 0.0) {
      const double scale = std::max(limit, 0.0) / len;
      for (int d = 0; d < 3; ++d) s_t[d] *= scale;
    }
    for (int d = 0; d < 3; ++d) ft[d] = -k * s_t[d];
  }
  const std::int64_t a = 4 * std::int64_t{i - 1}, z = 4 * std::int64_t{j - 1};
  for (int d = 0; d < 3; ++d) {
    const double fd = -c * vn * n[d];
    const double f = k * delta * n[d] + fd + ft[d];
    force[a + d] = static_cast<float>(force[a + d] - f);
    force[z + d] = static_cast<float>(force[z + d] + f);
    fforce[a + d] = static_cast<float>(fforce[a + d] - ft[d]);
    fforce[z + d] = static_cast<float>(fforce[z + d] + ft[d]);
    dforce[a + d] = static_cast<float>(dforce[a + d] - fd);
    dforce[z + d] = static_cast<float>(dforce[z + d] + fd);
  }
  energy += 0.5 * k * delta * delta;
}

// For the same forces mode 1 has to come before mode 2, which clears them. Damping does work on a
// pair at the rate -c * vn^2, so the subtraction makes the dissipated energy positive.
void soil_contact_work(int mode, double dt_prev, double dt, double& w_friction, double& w_damping) {
  const std::int32_t* k = particle_run_state.kind_counts;
  const std::int32_t first = k[0] + k[1] + 1, last = k[0] + k[1] + k[2];
  const double step = mode == 1 ? dt_prev : dt;
  float* fforce = pool_s + ip_pdomain_fforce;
  float* dforce = pool_s + ip_pdomain_dforce;
  const float* velo = pool_s + ip_pdomain_velo;
  const std::int32_t* leak = pool_i + ip_pdomain_leak;
  for (std::int32_t i = first; i <= last; ++i) {
    if (leak[i - 1] == 1) continue;
    const std::int64_t at = 4 * std::int64_t{i - 1};
    double fd = 0.0, ff = 0.0;
    for (int d = 0; d < 3; ++d) {
      fd += double{dforce[at + d]} * velo[at + d];
      ff += double{fforce[at + d]} * velo[at + d];
    }
    w_damping -= 0.5 * step * fd;
    w_friction -= 0.5 * step * ff;
  }
  if (mode != 2) return;
  // The clearing runs past the soil range to the last particle and takes in leaked ones, which the
  // sums left out.
  const std::int32_t end = particle_run_state.particle_count;
  for (std::int32_t i = first; i <= end; ++i)
    for (int d = 0; d < 3; ++d) fforce[4 * std::int64_t{i - 1} + d] = dforce[4 * std::int64_t{i - 1} + d] = 0.0f;
}

// ---------------------------------------------------------------- refusals

void stop_particle_run(std::string_view keyword, const std::string& text) {
  console_and_report_line("");
  console_and_report_line(" Error: " + text);
  console_and_report_line("");
  record_input_error(error_file_record(false, keyword, false, "", 0, 0, text));
  run_requests.stop = 1;
  run_requests.signal_stop = 1;
}

// The range is half-open and 0-based, so particles first .. last are passed as first - 1 and last.
// An empty range gives 0.
double particle_kinetic_energy(std::int64_t begin, std::int64_t end) {
  double sum = 0.0;
  for (std::int64_t i = begin; i < end; ++i) {
    if (pool_i[ip_pdomain_leak + i] != 0) continue;
    const float* v = pool_s + ip_pdomain_velo + 4 * i;
    sum += 0.5 * pool_s[ip_pdomain_mass + i] * (double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
  }
  return sum;
}
