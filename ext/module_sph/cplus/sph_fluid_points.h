// The per-particle phases of a fluid step, one body per particle and a
// record of array pointers: the force phase (a particle in cell order
// gathers its neighbours and the mirror images behind the walls) and the
// integration (kick, drift, density, energy, pressure and stable step of a
// particle). The host engine runs them in its loops over the particles; the
// device path runs the same bodies as kernels over its device copies
// (sph_device_launch.h), so both give the same numbers.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"
#include "ext/module_sph/cplus/sph_kernels.h"

namespace sph_module {

QGPU_HD inline double sph_min_d(double a, double b) { return b < a ? b : a; }

// Hands every mirror image of a particle (position x, velocity v) in the
// walls within `support` of it to visit: on each axis none, the lower or the
// upper wall, every combination but the particle itself; an image takes the
// mirrored position and normal velocity, `flip` marks its mirrored axes.
template <class Visit>
QGPU_HD inline void for_each_wall_image(const float* x, const float* v, float support, const bool* wall_on,
                                        const float* wall, Visit&& visit) {
  int near[3][2] = {};
  int options[3];
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    options[k] = 0;
    if (wall_on[k] && x[k] - wall[k] < support) near[k][options[k]++] = k;
    if (wall_on[3 + k] && wall[3 + k] - x[k] < support) near[k][options[k]++] = 3 + k;
    any = any || options[k] > 0;
  }
  if (!any) return;
  for (int a = 0; a <= options[0]; ++a)
    for (int b = 0; b <= options[1]; ++b)
      for (int c = 0; c <= options[2]; ++c) {
        if (a == 0 && b == 0 && c == 0) continue;
        const int pick[3] = {a, b, c};
        float q[3], vi[3];
        bool flip[3];
        for (int k = 0; k < 3; ++k) {
          q[k] = x[k];
          vi[k] = v[k];
          flip[k] = pick[k] > 0;
          if (!flip[k]) continue;
          q[k] = 2.0f * wall[near[k][pick[k] - 1]] - x[k];
          vi[k] = -v[k];
        }
        visit(static_cast<const float*>(q), static_cast<const float*>(vi), static_cast<const bool*>(flip));
      }
}

// Kick and drift of particle i: the velocity takes the summed, gravity and
// applied accelerations (kept for the next step's output), the particle
// moves, and one that crossed a wall is put back with its normal velocity
// reversed (its kinetic energy kept). Returns the work of gravity.
// With `rest` (3 per particle) the drift adds the step to the position in
// double precision and keeps what the single-precision position could not
// take for the next step: a particle that creeps by less than half the
// spacing of the floats at its position still moves as its velocity says,
// as the continuity equation and the work of gravity assume (left out, a
// slow column stands still while its densities and energies go on
// changing).
QGPU_HD inline double kick_drift(float* coord, float* velo, double* accel_prev, const float* force, std::int64_t i,
                                 const float* accel, const float* g, float dt, const bool* wall_on,
                                 const float* wall, double* rest = nullptr) {
  float* x = coord + 4 * i;
  float* v = velo + 4 * i;
  const float m = v[3];
  float vnew[3], work = 0.0f;
  float external[3] = {0.0f, 0.0f, 0.0f};
  if (force != nullptr && m > 0.0f) {
    for (int k = 0; k < 3; ++k) external[k] = force[4 * i + k] / m;
  }
  for (int k = 0; k < 3; ++k) {
    const float a = accel[k] + g[k] + external[k];
    accel_prev[3 * i + k] = a;
    vnew[k] = v[k] + dt * a;
    work += g[k] * 0.5f * (v[k] + vnew[k]);
  }
  double* left = rest != nullptr ? rest + 3 * i : nullptr;
  for (int k = 0; k < 3; ++k) {
    v[k] = vnew[k];
    if (left != nullptr) {
      const double to = static_cast<double>(x[k]) + left[k] + static_cast<double>(dt * vnew[k]);
      x[k] = static_cast<float>(to);
      left[k] = to - static_cast<double>(x[k]);
    } else {
      x[k] += dt * vnew[k];
    }
    if (wall_on[k] && x[k] < wall[k]) {
      x[k] = 2.0f * wall[k] - x[k];
      v[k] = -v[k];
      if (left != nullptr) left[k] = -left[k];
    }
    if (wall_on[3 + k] && x[k] > wall[3 + k]) {
      x[k] = 2.0f * wall[3 + k] - x[k];
      v[k] = -v[k];
      if (left != nullptr) left[k] = -left[k];
    }
  }
  return static_cast<double>(m * work * dt);
}

// The cell-ordered copies of what the force phase reads, gathered from the
// particle arrays by the cell order.
struct FluidSortParams {
  const float* coord = nullptr;
  const float* velo = nullptr;
  const float* density = nullptr;
  const float* pres = nullptr;
  const double* accel_prev = nullptr;
  const std::int32_t* geo = nullptr;
  const std::int32_t* order = nullptr;  // cell position to particle
  const float* sound = nullptr;         // per part line
  float half_dt = 0.0f;
  float* spos = nullptr;
  float* svel = nullptr;
  float* srho = nullptr;
  float* spres = nullptr;
  float* ssound = nullptr;
  float* svolume = nullptr;
  float* sterm = nullptr;
  std::int32_t* spart = nullptr;
};

// The copies of the particle at cell position sidx. The velocities are kept
// half a step back: the force phase reads them carried to the start of the
// step with the last step's acceleration, so the energy equation sees the
// same velocity as the kinetic energy.
QGPU_HD inline void fluid_sort_point(const FluidSortParams& p, std::int64_t sidx) {
  const std::int64_t i = p.order[sidx];
  const std::int32_t u = p.geo[i] - 1;
  for (int k = 0; k < 4; ++k) {
    p.spos[4 * sidx + k] = p.coord[4 * i + k];
    p.svel[4 * sidx + k] = p.velo[4 * i + k];
  }
  for (int k = 0; k < 3; ++k) p.svel[4 * sidx + k] += p.half_dt * static_cast<float>(p.accel_prev[3 * i + k]);
  p.srho[sidx] = p.density[i];
  p.svolume[sidx] = p.velo[4 * i + 3] / p.density[i];
  p.sterm[sidx] = p.pres[i] / (p.density[i] * p.density[i]);
  p.spres[sidx] = p.pres[i];
  p.ssound[sidx] = p.sound[u];
  p.spart[sidx] = u;
}

// The force phase of the fluid particles: inputs in cell order, the rates
// written at each particle's own index (order: cell position to particle).
struct FluidForceParams {
  MomentumParams mp;
  SortedParticles sp;
  bool wall_on[6] = {};
  float wall[6] = {};
  float g[3] = {};  // gravity's acceleration
  const std::int32_t* order = nullptr;
  ParticleRates* rates = nullptr;
};

// The force phase of the particle at cell position sidx: its own share of
// the kernel sums, its neighbours, and its neighbours seen from its mirror
// images.
QGPU_HD inline void fluid_force_point(const FluidForceParams& p, std::int64_t sidx) {
  const MomentumParams& mp = p.mp;
  const SortedParticles& sp = p.sp;
  const float* x = sp.pos + 4 * sidx;
  const float* v = sp.vel + 4 * sidx;
  const float rho = sp.rho[sidx], pr = sp.pres[sidx];
  const float c = sp.sound[sidx];
  const std::int32_t part = sp.part[sidx];
  const auto self = static_cast<std::int32_t>(sidx);
  ParticleRates out;
  const float w0 = kernel_norm(mp.dim, x[3]);
  out.kernel_sum = v[3] / rho * w0;
  kernelSPHMomentum(mp, sp, x, v, x[3], v[3], rho, pr, c, part, self, nullptr, out);
  for_each_wall_image(x, v, mp.support, p.wall_on, p.wall, [&](const float* q, const float* vi, const bool* flip) {
    // Across a wall the pressure rises hydrostatically: every particle of a
    // pair with an image takes half the rise between itself and its image
    // (rho g . (wall - x) on the mirrored axes), so the pair's pressures add
    // up to those of a particle and the image of the other, the same seen
    // from either side, and a wall under still water holds the weight of
    // the column above its first layer.
    float hydro[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 3; ++k) {
      if (!flip[k]) continue;
      hydro[k] = p.g[k];
      hydro[3] += p.g[k] * 0.5f * (q[k] + x[k]);
    }
    kernelSPHMomentum(mp, sp, q, vi, x[3], v[3], rho, pr + hydrostatic_rise(hydro, x, rho), c, part, -1, flip,
                      out, hydro);
  });
  p.rates[p.order[sidx]] = out;
}

// The integration of the fluid particles (arrays by particle index, per-part
// values by 0-based part line).
struct FluidIntegrateParams {
  float* coord = nullptr;  // x, y, z, h
  float* velo = nullptr;   // vx, vy, vz, mass
  float* density = nullptr;
  float* eint = nullptr;
  float* pres = nullptr;
  float* free_surface = nullptr;
  const std::int32_t* fail = nullptr;
  const std::int32_t* geo = nullptr;  // 1-based part line
  double* accel_prev = nullptr;
  const float* force = nullptr;  // null: no external force
  const ParticleRates* rates = nullptr;
  const float* rho0 = nullptr;
  const float* bulk = nullptr;
  const float* sound = nullptr;
  const float* floor = nullptr;
  const PartNumerics* numerics = nullptr;
  float g[3] = {};
  float dt = 0.0f;
  double dt_double = 0.0;
  double no_step = 0.0;         // the stable step of an inactive particle (infinity)
  std::int32_t smooth = 0;      // 1: the kernel-summed density this step
  std::int32_t mark_surface = 0;
  float density_floor = 0.0f;   // share of the reference density
  float full_neighbourhood = 0.0f;
  double* drift_rest = nullptr;  // 3 per particle (null: none): see kick_drift
  // 1 per particle (null: none): what the density could not take in single
  // precision, kept for the next step. In still water of a stiff fluid the
  // step's density change is below half a unit in the last place of the
  // density: left out, the densities stand still while a slowly settling
  // column goes on moving, and nothing stops it sinking.
  double* density_rest = nullptr;
  bool wall_on[6] = {};
  float wall[6] = {};
  double* dt_particle = nullptr;
  double* dissipation = nullptr;
  double* gravity_work = nullptr;
};

// Kick, drift, density and energy, pressure and stable step (sound and
// particle speed, acceleration, laminar viscosity) of particle i.
QGPU_HD inline void fluid_integrate_point(const FluidIntegrateParams& p, std::int64_t i) {
  p.dt_particle[i] = p.no_step;
  p.dissipation[i] = 0.0;
  p.gravity_work[i] = 0.0;
  if (p.fail[i] != 0) return;
  const ParticleRates& rt = p.rates[i];
  const std::int32_t u = p.geo[i] - 1;
  p.gravity_work[i] =
      kick_drift(p.coord, p.velo, p.accel_prev, p.force, i, rt.accel, p.g, p.dt, p.wall_on, p.wall, p.drift_rest);
  const float* x = p.coord + 4 * i;
  const float* v = p.velo + 4 * i;
  const float dt = p.dt;
  float rho = p.density[i];
  // The smoothing moves the density to the mean of its neighbourhood's.
  float change = dt * rt.drho;
  if (p.smooth != 0 && rt.kernel_sum > p.full_neighbourhood) change += rt.offset_kernel_sum / rt.kernel_sum;
  if (p.density_rest != nullptr) {
    double* left = p.density_rest + i;
    const double to = static_cast<double>(rho) + *left + static_cast<double>(change);
    rho = static_cast<float>(to);
    *left = to - static_cast<double>(rho);
  } else {
    rho += change;
  }
  if (!(rho >= p.density_floor * p.rho0[u])) {
    rho = sph_max(rho, p.density_floor * p.rho0[u]);
    if (p.density_rest != nullptr) p.density_rest[i] = 0.0;
  }
  p.density[i] = rho;
  p.eint[i] += dt * rt.de;
  p.pres[i] = sph_max(p.bulk[u] * (rho / p.rho0[u] - 1.0f), p.floor[u]);
  if (p.mark_surface != 0) p.free_surface[i] = rt.kernel_sum < 0.75f ? 1.0f : 0.0f;
  p.dissipation[i] = static_cast<double>(rt.dissipation) * p.dt_double;
  const float h = x[3];
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  double step = 0.3 * h / (p.sound[u] * (1.0 + 1.2 * p.numerics[u].alpha) + speed);
  const float amag = std::sqrt(rt.accel[0] * rt.accel[0] + rt.accel[1] * rt.accel[1] + rt.accel[2] * rt.accel[2]);
  if (amag > 0.0f) step = sph_min_d(step, 0.25 * std::sqrt(static_cast<double>(h) / amag));
  if (p.numerics[u].viscosity > 0.0f) step = sph_min_d(step, 0.125 * h * h * rho / p.numerics[u].viscosity);
  p.dt_particle[i] = step;
}

}  // namespace sph_module
