// The per-step particle driver and the particle step on the CPU: detonation
// groups and conversion of explosive particles, the gas cells (pressure,
// mean velocity and the thermal measure of the gas), the binary collisions
// of gas particles, the motion inside the domain box, the gradual burn, the
// energy balance and the rows of the two domain history files.
//
// Everything runs on the main thread in particle order: the collisions
// update particles one pair after the other, so the step gives the same
// result for any thread count.
#include "core/particles/particle_step.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/expressions/curve_queries.h"
#include "core/input/keyword_codes.h"
#include "core/input/units.h"
#include "core/mesh/bucket_grid.h"
#include "core/materials/material_record.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_exports.h"
#include "core/mesh/tensor_math.h"
#include "core/mesh/point_location.h"
#include "core/output/energy_ledger.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/particles/particle_domain.h"
#include "core/particles/element_particles.h"
#include "core/particles/face_bucket_grid.h"
#include "core/particles/particle_routines.h"
#include "core/particles/coupled_sph.h"
#include "core/particles/structure_contact.h"
#include "core/stages/time_step.h"
#include "core/records/run_settings.h"
#include "core/integration/nonfinite_values.h"

ParticleGpuHooks particle_gpu_hooks{};

namespace {

constexpr int kQuantityVelocity = 7;

float* s_array(std::int64_t base) { return pool_s + base; }
std::int32_t* i_array(std::int64_t base) { return pool_i + base; }

double velocity_factor() {
  const double f = unit_system_table.model_unit_factors[kQuantityVelocity];
  return f > 0.0 && std::isfinite(f) ? f : 1.0;
}

double squared(const float* v) { return double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]; }

// Chemical energy still stored in explosive particle i (index from 0): its
// release energy and the kinetic energy of its release velocity, weighted
// by the unburnt fraction.
double stored_chemical_energy(std::int64_t i, double m, const float* edet, const float* cinit) {
  const float* e = edet + 5 * i;
  return (double{e[3]} + m / 2.0 * squared(e)) * double{cinit[5 * i + 2]};
}

// Per-step view of the particle arrays.
struct Particles {
  std::int32_t n1, n2, n3, n4, n;
  float *coord, *velo, *mass, *rad, *eint, *xi, *force, *edet, *cinit, *tdet, *vthermal, *ini_coord, *tdeath;
  std::int32_t *leak, *active, *collide, *clamp, *element, *type;
  Particles() {
    const ParticleRunState& s = particle_run_state;
    n1 = s.kind_counts[0], n2 = s.kind_counts[1], n3 = s.kind_counts[2], n4 = s.kind_counts[3];
    n = n1 + n2 + n3 + n4;
    coord = s_array(ip_pdomain_coord), velo = s_array(ip_pdomain_velo), mass = s_array(ip_pdomain_mass);
    rad = s_array(ip_pdomain_rad), eint = s_array(ip_pdomain_eint), xi = s_array(ip_pdomain_xi);
    force = s_array(ip_pdomain_force), edet = s_array(ip_pdomain_edet), cinit = s_array(ip_pdomain_cinit);
    tdet = s_array(ip_pdomain_tdet), vthermal = s_array(ip_pdomain_vthermal);
    ini_coord = s_array(ip_pdomain_ini_coord), tdeath = s_array(ip_pdomain_tdeath);
    leak = i_array(ip_pdomain_leak), active = i_array(ip_pdomain_active), collide = i_array(ip_pdomain_collide);
    clamp = i_array(ip_pdomain_clamp), element = i_array(ip_pdomain_element), type = i_array(ip_pdomain_type);
  }
  int kind(std::int32_t i) const { return i <= n1 ? 0 : i <= n1 + n2 ? 1 : i <= n1 + n2 + n3 ? 2 : 3; }
};

// The gas cells of this step: box, sizes and counts.
struct GasCells {
  double x0[3], h[3];
  std::int32_t n[3];
  std::int64_t count() const { return std::int64_t{n[0]} * n[1] * n[2]; }
  // 0-based cell of a position, or -1 outside the cells.
  std::int64_t cell_of(const float* x) const {
    std::int64_t c[3];
    for (int d = 0; d < 3; ++d) {
      const double q = (x[d] - x0[d]) / h[d];
      if (!(q > -1.0 && q < static_cast<double>(n[d]))) return -1;
      c[d] = static_cast<std::int64_t>(q) + 1;  // truncation toward zero
      if (c[d] < 1 || c[d] > n[d]) return -1;
    }
    return (c[0] - 1) + n[0] * ((c[1] - 1) + std::int64_t{n[1]} * (c[2] - 1));
  }
  // 0-based cell of a position clamped into the cells.
  std::int64_t clamped_cell_of(const float* x) const {
    std::int64_t c[3];
    for (int d = 0; d < 3; ++d) {
      const double q = (x[d] - x0[d]) / h[d] + 1.0;
      c[d] = q >= 1.0 ? (q < static_cast<double>(n[d]) ? static_cast<std::int64_t>(q) : n[d]) : 1;
    }
    return (c[0] - 1) + n[0] * ((c[1] - 1) + std::int64_t{n[1]} * (c[2] - 1));
  }
};

GasCells gas_cells(double t, std::int32_t particles) {
  GasCells g;
  // The cell arrays hold one entry per particle: never more cells.
  std::int32_t counts[3] = {std::max(1, domain_int(10)), std::max(1, domain_int(11)), std::max(1, domain_int(12))};
  lower_counts_to_target(counts, std::max(particles, 1));
  for (int d = 0; d < 3; ++d) domain_int(10 + d) = counts[d];
  const double grow = double{domain_real(13)} * t;
  for (int d = 0; d < 3; ++d) {
    const double lo = std::max(double{domain_real(1 + d)}, double{domain_real(7 + d)}) - grow;
    const double hi = std::min(double{domain_real(4 + d)}, double{domain_real(10 + d)}) + grow;
    g.n[d] = counts[d];
    g.x0[d] = lo;
    g.h[d] = hi > lo ? (hi - lo) / counts[d] : 1.0;
  }
  return g;
}

// Gas cell of each gas particle in this step (-1: outside or out of play);
// scratch grown to the largest gas count seen, never model state.
std::vector<std::int64_t> gas_cell_of;

// Gas-cell sums, cell pressure and mean velocity, and the kinetic energy of
// the cells' mean motion (k_air, k_he). Both the CPU and the GPU particle
// step book this flow energy, so the split of the gas energy between the
// kinetic and the internal column is one formula on either path.
void gas_cell_sums(const Particles& p, const GasCells& g, ParticleStepEnergies& en) {
  float* pres = s_array(ip_pdomain_bukpres);
  float* velo = s_array(ip_pdomain_bukvelo);
  float* mass = s_array(ip_pdomain_bukmass);
  const std::int64_t cells = g.count();
  const std::int32_t gas = p.n1 + p.n2;
  if (gas_cell_of.size() < static_cast<std::size_t>(gas)) gas_cell_of.resize(static_cast<std::size_t>(gas));
  for (std::int32_t i = 1; i <= gas; ++i) {
    const std::int64_t c = p.leak[i - 1] != 0 ? -1 : g.cell_of(p.coord + 4 * std::int64_t{i - 1});
    gas_cell_of[i - 1] = c;
    if (c < 0) continue;
    const float xi = p.xi[i - 1];
    if (xi > 0.0f) pres[c] += 2.0f * p.eint[i - 1] / xi;
    const float m = p.mass[i - 1];
    const float* v = p.velo + 4 * std::int64_t{i - 1};
    for (int d = 0; d < 3; ++d) velo[4 * c + d] += m * v[d];
    mass[2 * c + (i > p.n1 ? 1 : 0)] += m;
  }
  const double volume = g.h[0] * g.h[1] * g.h[2];
  for (std::int64_t c = 0; c < cells; ++c) {
    const double air = mass[2 * c], he = mass[2 * c + 1], total = air + he;
    float* u = velo + 4 * c;
    if (!(total > 0.0)) {
      pres[c] = 0.0f;
      u[0] = u[1] = u[2] = u[3] = 0.0f;
      continue;
    }
    pres[c] = static_cast<float>(pres[c] * 0.3333333333333333 / volume);
    for (int d = 0; d < 3; ++d) u[d] = static_cast<float>(u[d] / total);
    const double u2 = squared(u);
    en.k_air += air / 2.0 * u2;
    en.k_he += he / 2.0 * u2;
  }
}

// The thermal measure of the gas at each particle: the mass-weighted
// variance of the gas velocity in its cell (after gas_cell_sums).
void gas_cell_spread(const Particles& p) {
  const float* velo = s_array(ip_pdomain_bukvelo);
  const float* mass = s_array(ip_pdomain_bukmass);
  float* spread = s_array(ip_pdomain_bukvmax);
  const std::int32_t gas = p.n1 + p.n2;
  for (std::int32_t i = 1; i <= gas; ++i) {
    const std::int64_t c = gas_cell_of[i - 1];
    if (c < 0) continue;
    const float* v = p.velo + 4 * std::int64_t{i - 1};
    const float* u = velo + 4 * c;
    const double w[3] = {double{v[0]} - u[0], double{v[1]} - u[1], double{v[2]} - u[2]};
    spread[c] += static_cast<float>(p.mass[i - 1] * (w[0] * w[0] + w[1] * w[1] + w[2] * w[2]));
  }
  for (std::int32_t i = 1; i <= gas; ++i) {
    const std::int64_t c = gas_cell_of[i - 1];
    if (c < 0) continue;
    const double total = double{mass[2 * c]} + mass[2 * c + 1];
    p.vthermal[i - 1] = static_cast<float>(spread[c] / total);
  }
}

// Velocity bounds of the search and the largest radius of each kind.
struct SearchBounds {
  double vmin[3] = {1e10, 1e10, 1e10};
  double vmax[3] = {-1e10, -1e10, -1e10};
  double rmax[4] = {0.0, 0.0, 0.0, 0.0};
  double soil_speed2 = 0.0;
};

SearchBounds search_bounds(const Particles& p) {
  SearchBounds b;
  auto take = [&](std::int32_t i, int kind) {
    const float* v = p.velo + 4 * std::int64_t{i - 1};
    for (int d = 0; d < 3; ++d) b.vmin[d] = std::min(b.vmin[d], double{v[d]}), b.vmax[d] = std::max(b.vmax[d], double{v[d]});
    b.rmax[kind] = std::max(b.rmax[kind], double{p.rad[i - 1]});
  };
  for (std::int32_t i = 1; i <= p.n1; ++i)
    if (p.leak[i - 1] != 1 && p.active[i - 1] != 0) take(i, 0);
  for (std::int32_t i = p.n1 + p.n2 + 1; i <= p.n1 + p.n2 + p.n3; ++i)
    if (p.leak[i - 1] != 1 && p.active[i - 1] != 0) {
      take(i, 2);
      b.soil_speed2 = std::max(b.soil_speed2, squared(p.velo + 4 * std::int64_t{i - 1}));
    }
  for (std::int32_t i = p.n1 + 1; i <= p.n1 + p.n2; ++i)
    if (p.leak[i - 1] != 1) take(i, 1);
  for (std::int32_t i = p.n1 + p.n2 + p.n3 + 1; i <= p.n; ++i)
    if (p.leak[i - 1] != 1) take(i, 3);
  return b;
}

// First cell of the sweep range along an axis and the last, clamped.
std::int32_t cell_floor(double q, std::int32_t n) {
  if (!(q < static_cast<double>(n))) return n;
  return q > 0.0 ? static_cast<std::int32_t>(q) + 1 : 1;
}

// The contact time of a candidate pair within dt_prev, or a negative value.
double contact_time(const double* d, const double* w, double ri, double rj, double dt_prev) {
  const double D = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (D < 1e-6 * ri) return -1.0;
  const double dw = d[0] * w[0] + d[1] * w[1] + d[2] * w[2];
  const double a = -dw / D;
  if (!(D - ri - rj <= dt_prev * a)) return -1.0;
  const double g = D * D - (ri + rj) * (ri + rj);
  if (g < 0.0 && a > 0.0) return 0.0;
  const double W = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
  if (W == 0.0) return -1.0;
  const double b = dw / W, c = g / W;
  if (!(c < b * b)) return -1.0;
  const double tau = -b - std::sqrt(b * b - c);
  return tau > 0.0 && tau <= dt_prev ? tau : -1.0;
}

// The collision search: every gas and soil particle in play that has not
// collided yet in this step tries its neighbours in a fixed sweep order and
// collides at most once, with the first candidate that touches within the
// step.
// The candidates of the search in the order of the cell lists: the values
// the pair tests read, copied once a step so that the sweeps read memory in
// order; a collision copies its two particles again.
struct Candidate {
  float x[3], r, v[3];
  std::int32_t j;
};
// Search scratch, grown to the largest particle count seen (never model state).
std::vector<Candidate> candidates;
std::vector<std::int32_t> candidate_of;  // per particle: its entry, or -1

void copy_candidate(const Particles& p, std::int32_t j, Candidate& c) {
  const float* x = p.coord + 4 * std::int64_t{j - 1};
  const float* v = p.velo + 4 * std::int64_t{j - 1};
  c = {{x[0], x[1], x[2]}, p.rad[j - 1], {v[0], v[1], v[2]}, j};
}

void collision_search(const Particles& p, const GasCells& cells, const SearchBounds& b, double t, double dt_prev,
                      double vfactor, std::int32_t& collisions) {
  std::int32_t* start = i_array(ip_pdomain_ptr_pbuk);
  std::int32_t* list = i_array(ip_pdomain_pbuk);
  ParticleCellGrid grid;
  particle_bucket_grid(1, p.n, p.coord, start, list, p.leak, p.active, p.n > 0 ? double{p.coord[3]} : 0.0, grid);
  const std::int32_t listed = start[grid.cell_count()] - 1;
  if (candidates.size() < static_cast<std::size_t>(listed)) candidates.resize(static_cast<std::size_t>(listed));
  if (candidate_of.size() < static_cast<std::size_t>(p.n)) candidate_of.resize(static_cast<std::size_t>(p.n));
  std::fill(candidate_of.begin(), candidate_of.begin() + p.n, -1);
  for (std::int32_t e = 0; e < listed; ++e) {
    copy_candidate(p, list[e], candidates[e]);
    candidate_of[list[e] - 1] = e;
  }
  const float* bukvelo = s_array(ip_pdomain_bukvelo);
  // The structure faces of the step, binned by the soil contact stage
  // before the particle step.
  const SegmentWalls walls = domain_segment_walls();
  const double rho = 0.5 * std::max({b.rmax[0], b.rmax[1], b.rmax[2], b.rmax[3]});
  double qp[3], qm[3];
  for (int d = 0; d < 3; ++d) qp[d] = 0.25 * b.vmax[d], qm[d] = 0.25 * b.vmin[d];
  const std::int32_t gas = p.n1 + p.n2, searching = p.n1 + p.n2 + p.n3;
  for (std::int32_t i = 1; i <= searching; ++i) {
    if (p.leak[i - 1] != 0 || p.collide[i - 1] == 2) continue;
    float* xi = p.coord + 4 * std::int64_t{i - 1};
    float* vi = p.velo + 4 * std::int64_t{i - 1};
    const double ri = p.rad[i - 1];
    const double R = rho + ri;
    std::int32_t lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
      lo[d] = cell_floor((xi[d] - R - grid.box_min[d] + (vi[d] - qp[d]) * dt_prev) / grid.size[d], grid.n[d]);
      hi[d] = cell_floor((xi[d] + R - grid.box_min[d] + (vi[d] - qm[d]) * dt_prev) / grid.size[d], grid.n[d]);
    }
    const float* u0f = bukvelo + 4 * cells.clamped_cell_of(xi);
    const double u0[3] = {u0f[0], u0f[1], u0f[2]};
    const bool down[3] = {i % 2 == 0, (i / 2) % 2 == 0, (i / 4) % 2 == 0};
    const bool he_i = i > p.n1 && i <= gas;
    bool done = false;
    for (std::int32_t a = 0; a <= hi[0] - lo[0] && !done; ++a) {
      const std::int32_t cx = down[0] ? hi[0] - a : lo[0] + a;
      for (std::int32_t bb = 0; bb <= hi[1] - lo[1] && !done; ++bb) {
        const std::int32_t cy = down[1] ? hi[1] - bb : lo[1] + bb;
        for (std::int32_t cc = 0; cc <= hi[2] - lo[2] && !done; ++cc) {
          const std::int32_t cz = down[2] ? hi[2] - cc : lo[2] + cc;
          const std::int64_t cell = grid.cell(cx, cy, cz);
          for (std::int32_t e = start[cell]; e < start[cell + 1]; ++e) {
            // The list holds the particle numbers alone: the test on j reads
            // it and leaves the larger copy of a passed-over candidate alone.
            const std::int32_t j = list[e - 1];
            if (j <= i || !(i <= gas || j > searching)) continue;
            const Candidate& c = candidates[e - 1];
            const float* xj = c.x;
            const float* vj = c.v;
            double rie = ri, rje = c.r;
            const bool he_j = j > p.n1 && j <= gas;
            if (he_i && !he_j) rie = std::min(3.0 * ri, rje / 2.0);
            if (he_j && !he_i) rje = std::min(3.0 * rje, ri / 2.0);
            const double d[3] = {double{xi[0]} - xj[0], double{xi[1]} - xj[1], double{xi[2]} - xj[2]};
            const double w[3] = {double{vi[0]} - vj[0], double{vi[1]} - vj[1], double{vi[2]} - vj[2]};
            const double chebyshev = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
            const double wmax = std::max({std::abs(w[0]), std::abs(w[1]), std::abs(w[2])});
            if (chebyshev - rie - rje > 1.73 * dt_prev * wmax) continue;
            const double tau = contact_time(d, w, rie, rje, dt_prev);
            if (tau < 0.0) continue;
            // Gas does not push gas through the structure: a partner on
            // the far side of a shell or a thin plate is out of reach.
            if (segment_crosses_walls(walls, xi, xj)) continue;
            const int hit = particle_pair_collision(xi, p.coord + 4 * std::int64_t{j - 1}, vi,
                                                    p.velo + 4 * std::int64_t{j - 1}, p.mass[i - 1], p.mass[j - 1],
                                                    p.eint[i - 1], p.eint[j - 1], p.xi[i - 1], p.xi[j - 1], i <= gas,
                                                    j <= gas, u0, tau);
            if (hit == 1) {
              for (const std::int32_t k : {i, j}) {
                if (p.active[k - 1] != 0 || p.cinit[5 * std::int64_t{k - 1}] == 0.0f) continue;
                if (gas_temperature_exceeds(k, grid, start, list, p.coord, p.velo, p.mass, p.rad, p.cinit, vfactor) == 1)
                  p.tdet[k - 1] = static_cast<float>(t);
              }
              ++collisions;
              p.collide[i - 1] = p.collide[j - 1] = 2;
              for (const std::int32_t k : {i, j})
                if (candidate_of[k - 1] >= 0) copy_candidate(p, k, candidates[candidate_of[k - 1]]);
            }
            done = true;
            break;
          }
        }
      }
    }
  }
}

// Contact of the soil particles among themselves. Each touching pair is
// found once, from its lower-numbered particle, and keeps its tangential
// spring from step to step in that particle's contact list (partner number
// and six history values per slot, found again by the partner's number
// whatever slot it had). The lists are rebuilt from the pairs touching in
// this step; runs on the main thread in particle order.
void soil_contact_stage(const Particles& p, const SearchBounds& b, double dt_prev, ParticleStepEnergies& en) {
  if (p.n3 == 0) return;
  const std::int32_t first = p.n1 + p.n2 + 1, last = p.n1 + p.n2 + p.n3;
  const std::int32_t w = std::max(1, particle_run_state.collision_width);
  std::int32_t* start = i_array(ip_pdomain_ptr_pbuk);
  std::int32_t* list = i_array(ip_pdomain_pbuk);
  std::int32_t* clist = i_array(ip_pdomain_clist);
  float* cdisp = s_array(ip_pdomain_cdisp);
  float* mdisp = s_array(ip_pdomain_mdisp);
  const float* cmat = s_array(ip_pdomain_cmat_soil);
  float* fforce = s_array(ip_pdomain_fforce);
  float* dforce = s_array(ip_pdomain_dforce);
  ParticleCellGrid grid;
  particle_bucket_grid(first, last, p.coord, start, list, p.leak, p.active, b.rmax[2], grid);
  const double reach = 2.0 * (std::sqrt(b.soil_speed2) * dt_prev + b.rmax[2]);
  // One particle's old list and its histories (never model state).
  std::int32_t old_list[100];
  double old_hist[100][6];
  const std::int32_t width = std::min(w, std::int32_t{100});
  bool list_full = false;
  for (std::int32_t j = first; j <= last; ++j) {
    if (p.active[j - 1] == 0 || p.leak[j - 1] == 1) continue;
    const std::int64_t slot0 = std::int64_t{w} * (j - 1);
    for (std::int32_t k = 0; k < width; ++k) {
      old_list[k] = clist[slot0 + k];
      for (int d = 0; d < 3; ++d) {
        old_hist[k][d] = cdisp[3 * (slot0 + k) + d];
        old_hist[k][3 + d] = mdisp[3 * (slot0 + k) + d];
      }
      clist[slot0 + k] = 0;
      for (int d = 0; d < 3; ++d) cdisp[3 * (slot0 + k) + d] = 0.0f;
    }
    const float* xj = p.coord + 4 * std::int64_t{j - 1};
    const float* vj = p.velo + 4 * std::int64_t{j - 1};
    std::int32_t lo[3], hi[3];
    for (int d = 0; d < 3; ++d) {
      lo[d] = grid.axis_cell(d, xj[d] - reach);
      hi[d] = grid.axis_cell(d, xj[d] + reach);
    }
    const double rj = p.rad[j - 1];
    const std::int64_t lj = j - first;
    std::int32_t count = 0;
    for (std::int32_t cx = lo[0]; cx <= hi[0]; ++cx)
      for (std::int32_t cy = lo[1]; cy <= hi[1]; ++cy)
        for (std::int32_t cz = lo[2]; cz <= hi[2]; ++cz) {
          const std::int64_t cell = grid.cell(cx, cy, cz);
          for (std::int32_t e = start[cell]; e < start[cell + 1]; ++e) {
            const std::int32_t q = list[e - 1];
            if (q <= j || p.leak[q - 1] == 1) continue;
            const float* xq = p.coord + 4 * std::int64_t{q - 1};
            const float* vq = p.velo + 4 * std::int64_t{q - 1};
            double n[3] = {double{xq[0]} - xj[0], double{xq[1]} - xj[1], double{xq[2]} - xj[2]};
            const double dv[3] = {double{vq[0]} - vj[0], double{vq[1]} - vj[1], double{vq[2]} - vj[2]};
            double dist = 0.0;
            normalize_vector(n, dist);
            const double rq = p.rad[q - 1];
            if (!(dist > 0.0 && dist < rj + rq)) continue;
            double h[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            const int k = find_int_in_list(q, old_list, width);
            if (k > 0) std::copy(old_hist[k - 1], old_hist[k - 1] + 6, h);
            const std::int64_t lq = q - first;
            double par[4];
            for (int c = 0; c < 4; ++c)
              par[c] = std::min(double{cmat[c * std::int64_t{p.n3} + lj]}, double{cmat[c * std::int64_t{p.n3} + lq]});
            soil_pair_contact(j, q, rj, rq, n, dv, dist, par[0], par[1], par[2], par[3], dt_prev, p.force, fforce,
                              dforce, h, en.e_el);
            // A full list would drop the spring of a pair still in contact:
            // the run ends with an error after this step (the extra pairs
            // share the last slot until then).
            if (count >= width) {
              if (!list_full)
                stop_particle_run("PARTICLE_SOIL", "Soil particle " + std::to_string(j) + " touches more than " +
                                                       std::to_string(width) +
                                                       " particles: its contact list is full");
              list_full = true;
              count = width - 1;
            }
            ++count;
            const std::int64_t at = slot0 + count - 1;
            clist[at] = q;
            for (int d = 0; d < 3; ++d) {
              cdisp[3 * at + d] = static_cast<float>(h[d]);
              mdisp[3 * at + d] = static_cast<float>(h[3 + d]);
            }
          }
        }
  }
}

// Velocity update from the accumulated forces, position update, the faces
// of the box, clamping and the energies of the particles still in play.
void motion_stage(const Particles& p, double dt_mid, double dt, ParticleStepEnergies& en, double& damping) {
  for (std::int32_t i = 1; i <= p.n; ++i) {
    if (p.leak[i - 1] == 1 || p.active[i - 1] == 0) continue;
    float* v = p.velo + 4 * std::int64_t{i - 1};
    float* f = p.force + 4 * std::int64_t{i - 1};
    const double m = p.mass[i - 1];
    if (m > 0.0)
      for (int d = 0; d < 3; ++d) v[d] = static_cast<float>(v[d] + f[d] * dt_mid / m);
    f[0] = f[1] = f[2] = 0.0f;
  }
  book_particle_contact_work();
  for (std::int32_t i = 1; i <= p.n; ++i) {
    if (p.leak[i - 1] == 1) continue;
    float* x = p.coord + 4 * std::int64_t{i - 1};
    const float* v = p.velo + 4 * std::int64_t{i - 1};
    for (int d = 0; d < 3; ++d) x[d] = static_cast<float>(x[d] + v[d] * dt);
  }
  double lo[3], hi[3];
  std::int32_t lo_type[3], hi_type[3];
  for (int d = 0; d < 3; ++d) {
    lo[d] = domain_real(1 + d), hi[d] = domain_real(4 + d);
    lo_type[d] = domain_int(20 + d), hi_type[d] = domain_int(23 + d);
  }
  const float* edet = p.edet;
  for (std::int32_t i = 1; i <= p.n; ++i) {
    if (p.leak[i - 1] != 0) continue;
    float* xs = p.coord + 4 * std::int64_t{i - 1};
    float* vs = p.velo + 4 * std::int64_t{i - 1};
    const int kind = p.kind(i);
    const double e = kind == 3 ? 0.0 : 1.0;
    const double m = p.mass[i - 1];
    double x[3] = {xs[0], xs[1], xs[2]}, v[3] = {vs[0], vs[1], vs[2]};
    std::int32_t& leak = p.leak[i - 1];
    for (int d = 0; d < 3; ++d) {
      if (x[d] < lo[d])
        wall_reflect(d + 1, lo_type[d], lo[d], x, v, leak, e, m, damping);
      else if (x[d] > hi[d])
        wall_reflect(d + 1, hi_type[d], hi[d], x, v, leak, e, m, damping);
    }
    for (int d = 0; d < 3; ++d) x[d] = std::clamp(x[d], lo[d], hi[d]);
    for (int d = 0; d < 3; ++d) xs[d] = static_cast<float>(x[d]), vs[d] = static_cast<float>(v[d]);
    // A particle that left through an open face is counted with the energy
    // carried out of the domain, not here as well.
    if (leak != 0) continue;
    const double k = m / 2.0 * squared(vs);
    switch (kind) {
      case 0:
        en.k_air_p += k;
        en.u_air += p.eint[i - 1];
        break;
      case 1:
        en.k_he_p += k;
        en.c_he += stored_chemical_energy(i - 1, m, edet, p.cinit);
        en.u_he += p.eint[i - 1];
        break;
      case 2:
        if (p.active[i - 1] == 1) en.k_soil += k;
        break;
      default:
        if (p.active[i - 1] == 1) en.k_sph += k;
        break;
    }
  }
}

// Energy carried out by particles that have left, death times, speed caps.
void leaving_stage(const Particles& p, double t, double& flux) {
  for (std::int32_t i = 1; i <= p.n; ++i) {
    if (p.element[2 * std::int64_t{i - 1}] != 0 || p.leak[i - 1] != 1 || p.eint[i - 1] == -1.0f) continue;
    const double m = p.mass[i - 1];
    double e = double{p.eint[i - 1]} + m / 2.0 * squared(p.velo + 4 * std::int64_t{i - 1});
    // An explosive particle takes its unreleased chemical energy with it.
    if (i > p.n1 && i <= p.n1 + p.n2) e += stored_chemical_energy(i - 1, m, p.edet, p.cinit);
    flux += e;
    p.eint[i - 1] = -1.0f;
  }
  for (std::int32_t i = 1; i <= p.n; ++i)
    if (p.tdeath[i - 1] < t) p.leak[i - 1] = 1;
  auto cap = [&](std::int32_t from, std::int32_t to, double limit) {
    if (!(limit > 0.0)) return;
    for (std::int32_t i = from; i <= to; ++i) {
      float* v = p.velo + 4 * std::int64_t{i - 1};
      const double speed = std::sqrt(squared(v));
      if (!(speed > limit)) continue;
      const double s = limit / speed;
      for (int d = 0; d < 3; ++d) v[d] = static_cast<float>(v[d] * s);
    }
  };
  cap(p.n1 + p.n2 + 1, p.n, run_settings.velocity_cap_particles);
  cap(1, p.n1 + p.n2, run_settings.velocity_cap_third);
}

// One row of particle_domain.out and the rows of particle_sub_domain.out.
void write_domain_rows(const Particles& p, const ParticleStepEnergies& en, double t, double flux, double contact) {
  std::string line;
  put_e(line, t, 13, 6);
  const double row[27] = {en.k_air,
                          en.u_air + en.k_air_p - en.k_air,
                          en.k_he,
                          en.u_he + en.k_he_p - en.k_he,
                          en.c_he,
                          en.k_soil,
                          en.e_el,
                          en.w_f,
                          en.w_d,
                          en.k_sph,
                          en.e_shear + en.e_vol,
                          en.e_visc,
                          en.e_astress - en.e_shear + en.e_pres - en.e_vol,
                          flux,
                          contact,
                          en.momentum[0][0], en.momentum[0][1], en.momentum[0][2],
                          en.momentum[1][0], en.momentum[1][1], en.momentum[1][2],
                          en.momentum[2][0], en.momentum[2][1], en.momentum[2][2],
                          en.momentum[3][0], en.momentum[3][1], en.momentum[3][2]};
  for (const double value : row) put_e(line, value, 13, 5);
  put_i(line, domain_int(49), 10);
  write_line(kParticleDomainOutUnit, line);

  // Sub-domain sums: 1 mass, 2-4 mean velocity, 5-7 momentum, 8 kinetic
  // energy of soil and SPH-coupled particles, 9 chemical energy, 10 count.
  double sums[kMaxSubDomains][10] = {};
  std::int32_t records = 0;
  for (std::int32_t i = 1; i <= p.n; ++i) records = std::max(records, p.type[i - 1]);
  records = std::min(records, kMaxSubDomains);
  for (std::int32_t i = 1; i <= p.n; ++i) {
    const std::int32_t k = p.type[i - 1];
    if (p.leak[i - 1] != 0 || k < 1 || k > records) continue;
    double* s = sums[k - 1];
    const double m = p.mass[i - 1];
    const float* v = p.velo + 4 * std::int64_t{i - 1};
    s[0] += m;
    for (int d = 0; d < 3; ++d) s[4 + d] += m * v[d];
    s[9] += 1.0;
    const int kind = p.kind(i);
    if (kind >= 2) s[7] += m / 2.0 * squared(v);
    if (kind == 1) s[8] += stored_chemical_energy(i - 1, m, p.edet, p.cinit);
  }
  for (std::int32_t k = 1; k <= records; ++k) {
    double* s = sums[k - 1];
    for (int d = 0; d < 3; ++d) s[1 + d] = s[4 + d] / std::max(1e-20, s[0]);
    line.clear();
    put_e(line, t, 13, 6);
    put_i(line, pool_i[ip_pdomain_subid + k - 1], 10);
    for (int j = 0; j < 9; ++j) put_e(line, s[j], 13, 5);
    put_i(line, std::lround(s[9]), 10);
    write_line(kParticleSubDomainOutUnit, line);
  }
}

}  // namespace

// ---------------------------------------------------------------- explosive

int detonation_groups_and_conversion(double t) {
  const Particles p;
  const std::int32_t first = p.n1 + 1, last = p.n1 + p.n2;
  std::int32_t* fdet = i_array(ip_pdomain_fdet);
  const std::int32_t* xdet = i_array(ip_pdomain_xdet);
  const bool bound = particle_run_state.element_particle_mode != 0;
  for (std::int32_t i = first; i <= last; ++i) {
    const std::int32_t group = fdet[i - 1];
    if (group <= 0) continue;
    if (bound) element_particles_leak(3);
    // A detonation curve value that is not finite ends the run naming the
    // command; this step leaves the group unlit.
    if (finite_curve_value(group, t, kCodeParticleDetonation, 0.0) > 0.0) {
      const std::int32_t* point = xdet + 3 * std::int64_t{i - 1};
      if (point[0] != 0 && point[1] != 0 && point[2] != 0) {
        double P[3];
        for (int d = 0; d < 3; ++d) P[d] = finite_curve_value(point[d], t, kCodeParticleDetonation, 0.0);
        std::int32_t nearest = 0;
        double best = 1e20;
        for (std::int32_t j = first; j <= last; ++j) {
          if (fdet[j - 1] != group || p.leak[j - 1] == 1) continue;
          const float* x = p.coord + 4 * std::int64_t{j - 1};
          const double r[3] = {x[0] - P[0], x[1] - P[1], x[2] - P[2]};
          const double s = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
          if (s < best) best = s, nearest = j;
        }
        if (nearest != 0) p.tdet[nearest - 1] = -1.0e20f;
      }
      detonation_arrival_times(group, first, last, t);
    } else {
      for (std::int32_t j = i + 1; j <= last; ++j)
        if (fdet[j - 1] == group) fdet[j - 1] = -group;
    }
    if (bound) element_particles_leak(2);
  }
  for (std::int32_t i = first; i <= last; ++i) fdet[i - 1] = std::abs(fdet[i - 1]);

  // Conversion of the particles the front has reached.
  int flag = 0;
  for (std::int32_t i = first; i <= last; ++i) {
    float* cinit = p.cinit + 5 * std::int64_t{i - 1};
    if (p.active[i - 1] != 0 || fdet[i - 1] != 0 || !(p.tdet[i - 1] <= t) || std::lround(cinit[1]) != 0 ||
        p.leak[i - 1] == 1)
      continue;
    flag = 1;
    float* v = p.velo + 4 * std::int64_t{i - 1};
    float* e = p.edet + 5 * std::int64_t{i - 1};
    const double m = p.mass[i - 1];
    double before = 0.0, u2 = 0.0, after = 0.0;
    double vn[3];
    for (int d = 0; d < 3; ++d) {
      before += double{v[d]} * v[d];
      u2 += double{e[d]} * e[d];
      vn[d] = double{v[d]} + 0.5 * e[d];
      after += vn[d] * vn[d];
    }
    p.eint[i - 1] = static_cast<float>(p.eint[i - 1] + e[3] + m / 2.0 * (before + u2) - m / 2.0 * after);
    for (int d = 0; d < 3; ++d) v[d] = static_cast<float>(vn[d]);
    p.rad[i - 1] = p.coord[4 * std::int64_t{i - 1} + 3] = cinit[4];
    p.active[i - 1] = 1;
    for (int j = 0; j < 5; ++j) e[j] = 0.0f;
    cinit[2] = 0.0f;
  }
  return flag;
}

int gradual_burn(double t, double dt, double vfactor) {
  const Particles p;
  const std::int32_t* fdet = i_array(ip_pdomain_fdet);
  int flag = 0;
  for (std::int32_t i = p.n1 + 1; i <= p.n1 + p.n2; ++i) {
    float* cinit = p.cinit + 5 * std::int64_t{i - 1};
    const std::int32_t curve = static_cast<std::int32_t>(std::lround(cinit[1]));
    if (fdet[i - 1] != 0 || curve == 0 || p.leak[i - 1] == 1) continue;
    const double f = cinit[2];
    const double T = gas_temperature(p.vthermal[i - 1], vfactor);
    if (!(f > 0.0) || !(T > cinit[0] || p.tdet[i - 1] <= t)) continue;
    flag = 1;
    // A burn time that is not positive burns the rest at once; one that is
    // not finite ends the run naming the explosive's command.
    const double tau = finite_curve_value(curve, t, particle_kind_command(kExplosiveKind), 0.0);
    const double df = tau > 0.0 && std::isfinite(tau) ? std::min(dt / tau, f) : f;
    float* v = p.velo + 4 * std::int64_t{i - 1};
    float* e = p.edet + 5 * std::int64_t{i - 1};
    const double m = p.mass[i - 1];
    double before = 0.0, after = 0.0, u2 = 0.0, vn[3];
    for (int d = 0; d < 3; ++d) {
      before += double{v[d]} * v[d];
      u2 += double{e[d]} * e[d];
      vn[d] = double{v[d]} + df * e[d];
      after += vn[d] * vn[d];
    }
    p.eint[i - 1] = static_cast<float>(p.eint[i - 1] + df * (e[3] + m / 2.0 * u2) - m / 2.0 * (after - before));
    for (int d = 0; d < 3; ++d) v[d] = static_cast<float>(vn[d]);
    const double rest = f - df;
    p.rad[i - 1] = p.coord[4 * std::int64_t{i - 1} + 3] = static_cast<float>(cinit[3] * rest + cinit[4] * (1.0 - rest));
    if (rest == 0.0) {
      for (int j = 0; j < 5; ++j) e[j] = 0.0f;
      p.tdet[i - 1] = static_cast<float>(t);
      p.active[i - 1] = 1;
    }
    cinit[2] = static_cast<float>(rest);
  }
  return flag;
}

// ---------------------------------------------------------------- the step

void setup_gpu_particles() {
  if (run_settings.gpu_particles > 0 && particle_gpu_hooks.init != nullptr) particle_gpu_hooks.init();
}

void particle_step() {
  const Particles p;
  const double t = run_clock.time, dt = run_clock.dt, dt_prev = run_clock.dt_prev;
  const double dt_mid = (dt_prev + dt) / 2.0;
  const double vfactor = velocity_factor();
  const bool rows = run_clock.ascii_output_clock >= run_clock.ascii_output_interval && history_output_on();
  const int history_due = run_clock.ascii_output_clock + dt >= run_clock.ascii_output_interval && history_output_on();
  EnergyTotals& et = energy_totals;
  et.particle_kinetic_energy = et.particle_internal_energy = 0.0;
  ParticleStepEnergies en;
  ParticleRunState& s = particle_run_state;
  s.time_step_limit = domain_int(29) != 0 ? double{domain_real(47)} : std::min(double{domain_real(48)}, 1.001e20);

  const GasCells cells = gas_cells(t, p.n);
  domain_int(29) = detonation_groups_and_conversion(t);
  const std::int64_t n_cells = cells.count();
  for (const std::int64_t base : {ip_pdomain_bukpres, ip_pdomain_bukcvol, ip_pdomain_bukvmax, ip_pdomain_bukrmax})
    std::fill(pool_s + base, pool_s + base + n_cells, 0.0f);
  std::fill(pool_s + ip_pdomain_bukmass, pool_s + ip_pdomain_bukmass + 2 * n_cells, 0.0f);
  std::fill(pool_s + ip_pdomain_bukvelo, pool_s + ip_pdomain_bukvelo + 4 * n_cells, 0.0f);

  // The domain has ended: every particle leaves the method.
  if (t > domain_real(26)) {
    std::fill(p.leak, p.leak + p.n, 1);
    return;
  }

  std::int32_t collisions = domain_int(49);
  double* totals = s.work_totals;
  en.w_d = totals[0], en.w_f = totals[1], en.e_astress = totals[2], en.e_visc = totals[3], en.e_pres = totals[4];
  const bool gpu = run_settings.gpu_particles > 0 && particle_gpu_hooks.step != nullptr;
  if (!gpu) {
    gas_cell_sums(p, cells, en);
    gas_cell_spread(p);
    const SearchBounds bounds = search_bounds(p);
    collision_search(p, cells, bounds, t, dt_prev, vfactor, collisions);
    soil_contact_stage(p, bounds, dt_prev, en);
    if (p.n4 > 0) {
      SphParticleEnergies sph{en.e_shear, en.e_vol, en.e_visc, en.e_astress, en.e_pres};
      sph_particle_update(sph);
      en.e_shear = sph.e_shear, en.e_vol = sph.e_vol, en.e_visc = sph.e_visc, en.e_astress = sph.e_astress;
      en.e_pres = sph.e_pres;
    }
    soil_contact_work(1, dt_prev, dt, en.w_f, en.w_d);
    motion_stage(p, dt_mid, dt, en, et.particle_contact_damping_energy);
    soil_contact_work(2, dt_prev, dt, en.w_f, en.w_d);
    if (p.n4 > 0) {
      SphParticleEnergies sph{en.e_shear, en.e_vol, en.e_visc, en.e_astress, en.e_pres};
      sph_pair_force_work(sph, dt_mid);
      en.e_visc = sph.e_visc, en.e_astress = sph.e_astress, en.e_pres = sph.e_pres;
    }
  } else {
    // The flow energy of the gas cells at the step's start, as on the CPU
    // path; the device's thermal measure comes back with the step.
    gas_cell_sums(p, cells, en);
    particle_gpu_hooks.step(en, collisions, dt_prev, dt, t, history_due);
    // The end half of the contact forces' work on the particles, at the
    // velocities the device step gave them.
    book_particle_contact_work();
    // The module reports the closed-form volumetric energy, not the work.
    en.e_pres = en.e_vol;
    run_flags.particles_added = 0;
    for (int k = 0; k < kParticleKinds; ++k)
      if (s.kind_counts[k] > 0) domain_real(63 + k) = static_cast<float>(en.momentum[k][3]);
    for (std::int32_t i = 1; i <= p.n1 + p.n2; ++i) {
      if (p.leak[i - 1] == 1) continue;
      if (i > p.n1) {
        en.u_he += p.eint[i - 1];
        en.c_he += stored_chemical_energy(i - 1, p.mass[i - 1], p.edet, p.cinit);
      } else {
        en.u_air += p.eint[i - 1];
      }
    }
  }
  // The cluster clean-up of SPH-coupled particles fires once.
  if (domain_real(49) > 0.0f && domain_real(49) < t) {
    domain_real(49) = 0.0f;
    sph_cluster_cleanup();
  }

  leaving_stage(p, t, et.particle_boundary_flux);
  // The gradual burn runs on every path.
  if (gradual_burn(t, dt, vfactor) == 1) domain_int(29) = 1;
  for (std::int32_t i = 1; i <= p.n; ++i) {
    p.collide[i - 1] = 0;
    if (p.clamp[i - 1] != 1) continue;
    for (int d = 0; d < 3; ++d) {
      p.coord[4 * std::int64_t{i - 1} + d] = p.ini_coord[3 * std::int64_t{i - 1} + d];
      p.velo[4 * std::int64_t{i - 1} + d] = 0.0f;
    }
  }
  if (s.element_particle_mode == 1)
    for (std::int32_t i = 1; i <= p.n; ++i)
      if (p.element[2 * std::int64_t{i - 1}] != 0) en.c_he += stored_chemical_energy(i - 1, p.mass[i - 1], p.edet, p.cinit);
  totals[0] = en.w_d, totals[1] = en.w_f, totals[2] = en.e_astress, totals[3] = en.e_visc, totals[4] = en.e_pres;
  for (int j = 0; j < 5; ++j) domain_real(31 + j) = static_cast<float>(totals[j]);
  domain_int(49) = collisions;
  if (!gpu)
    for (std::int32_t i = 1; i <= p.n; ++i) {
      const double m = p.mass[i - 1];
      const float* v = p.velo + 4 * std::int64_t{i - 1};
      double* P = en.momentum[p.kind(i)];
      for (int d = 0; d < 3; ++d) P[d] += m * v[d];
    }
  et.particle_kinetic_energy = en.k_sph + en.k_air + en.k_he + en.k_soil;
  // The SPH-coupled particles hold the work of their stress forces (the
  // pressure part integrated, since a crushing pressure law stores no
  // closed-form elastic energy).
  et.particle_internal_energy = en.u_air + en.u_he + en.c_he + en.w_d + en.w_f + en.e_astress + en.e_visc + en.e_el +
                                en.e_pres - en.k_air - en.k_he + en.k_air_p + en.k_he_p;
  if (rows) write_domain_rows(p, en, t, et.particle_boundary_flux, et.particle_contact_damping_energy);
}

// ---------------------------------------------------------------- driver

void particle_blast_step() {
  ParticleRunState& s = particle_run_state;
  if (s.model_switch == 0 || s.domain_count == 0 || run_requests.signal_stop != 0) return;
  const std::int32_t n = s.kind_counts[0] + s.kind_counts[1] + s.kind_counts[2];
  std::int32_t* element = i_array(ip_pdomain_element);
  std::int32_t* leak = i_array(ip_pdomain_leak);
  auto intact = [&](std::int32_t i) {
    const std::int32_t e = element[2 * std::int64_t{i - 1}];
    return e != 0 && element_fail_flag_checked(e, element[2 * std::int64_t{i - 1} + 1]) != 1;
  };
  // Particles of elements that failed since the last step are released.
  if (s.element_particle_mode != 0)
    for (std::int32_t i = 1; i <= n; ++i) {
      if (intact(i)) {
        leak[i - 1] = 1;
      } else if (element[2 * std::int64_t{i - 1}] != 0) {
        release_bound_particle(i);
      }
    }
  // The soil and SPH-coupled contact with the structure; it also builds
  // the face bucket grid the gas contact searches after the particle step.
  timer_start(kParticleContactTimer);
  if (run_settings.developer_reals[1] == 1.0) {
    particle_structure_contact();
  } else {
    particle_domain_ss_();
    if (s.distance_grid_mode == 1) distance_field_step();
  }
  timer_stop(kParticleContactTimer);
  s.time_step_limit = 1.0e20;
  timer_start(kParticleTimer);
  particle_step();
  timer_stop(kParticleTimer);
  time_step_state.dt_blast = s.time_step_limit;
  timer_start(kParticleContactTimer);
  particle_domain_gs_();
  // After the gas contact, which books the nodes' start half of the soil
  // and SPH-coupled contact work as it releases their impulses.
  publish_particle_contact_energy();
  if (s.element_particle_mode != 0) {
    const RunClock& c = run_clock;
    const bool output = c.global_output_clock + c.dt >= c.global_output_interval || c.time + c.dt > c.t_end ||
                        run_requests.output == 1 || run_requests.stop == 1 ||
                        (c.ascii_output_clock + c.dt >= c.ascii_output_interval && history_output_on());
    float* coord = s_array(ip_pdomain_coord);
    float* velo = s_array(ip_pdomain_velo);
    const float* local = s_array(ip_pdomain_parloc);
    for (std::int32_t i = 1; i <= n; ++i) {
      if (!intact(i)) continue;
      if (output) {
        const std::int32_t e = element[2 * std::int64_t{i - 1}], type = element[2 * std::int64_t{i - 1} + 1];
        const double natural[4] = {local[4 * std::int64_t{i - 1}], local[4 * std::int64_t{i - 1} + 1],
                                   local[4 * std::int64_t{i - 1} + 2], local[4 * std::int64_t{i - 1} + 3]};
        double x[3], v[3];
        element_point_coord(e, type, natural, x);
        element_point_velocity(e, type, natural, v);
        for (int d = 0; d < 3; ++d) {
          coord[4 * std::int64_t{i - 1} + d] = static_cast<float>(x[d]);
          velo[4 * std::int64_t{i - 1} + d] = static_cast<float>(v[d]);
        }
      }
      leak[i - 1] = 0;
    }
  }
  timer_stop(kParticleContactTimer);
}
