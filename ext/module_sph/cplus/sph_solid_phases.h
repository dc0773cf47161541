// The per-particle phases of a step of a model with solid particles, one
// body per particle and a record of array pointers: the stress terms (a
// particle in cell order turns its stress into the terms its neighbours
// read), the force phase (the particle gathers its neighbours and the
// mirror images behind the walls) and the integration (kick, drift,
// density, the material law's update of the stress, stable step). The host
// engine runs them in its loops; the device path runs the same bodies as
// kernels over its device copies (sph_device_launch.h), so both give the
// same numbers.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "ext/module_sph/cplus/sph_eos_parts.h"
#include "ext/module_sph/cplus/sph_fluid_points.h"
#include "ext/module_sph/cplus/sph_kernels.h"
#include "ext/module_sph/cplus/sph_solid_law.h"

namespace sph_module {

namespace solid_phase_detail {

// Artificial stress of the solid formulation: the share of a tensile
// principal stress that pushes back between particles one spacing apart.
inline constexpr double kArtificialStressShare = 0.3;
// Smallest determinant of the kernel-gradient moment that is inverted to
// correct a velocity gradient (about 1 inside the body, above 0.1 at a
// corner of a block); below it the particle has too few neighbours on some
// side for the moment to be trusted, and its gradient is taken as summed.
inline constexpr float kSmallestMoment = 0.02f;

}  // namespace solid_phase_detail

// The artificial stress term of a particle with stress sigma (xx, yy, zz,
// xy, yz, zx, tension positive) and density rho: -share sigma_k / rho^2
// along each principal direction whose principal stress sigma_k is tensile.
QGPU_HD inline void artificial_stress_term(const double* sigma, float rho, float* out) {
  for (int k = 0; k < 6; ++k) out[k] = 0.0f;
  double lam[3];
  eigval_3x3_symm(sigma, lam);
  if (!(lam[0] > 0.0)) return;  // largest first: no tension
  double v[9];
  eigvec_3x3_symm(sigma, lam, v);
  const double scale = -solid_phase_detail::kArtificialStressShare / (static_cast<double>(rho) * rho);
  double r[6] = {};
  for (int e = 0; e < 3; ++e) {
    if (!(lam[e] > 0.0)) continue;
    const double c = scale * lam[e];
    const double* d = v + 3 * e;
    r[0] += c * d[0] * d[0];
    r[1] += c * d[1] * d[1];
    r[2] += c * d[2] * d[2];
    r[3] += c * d[0] * d[1];
    r[4] += c * d[1] * d[2];
    r[5] += c * d[2] * d[0];
  }
  for (int k = 0; k < 6; ++k) out[k] = static_cast<float>(r[k]);
}

// The share of the artificial viscosity a solid particle takes: the
// volumetric part of its rate of deformation over the whole, so that the
// viscosity damps compression waves and particle noise at full strength
// while steady plastic flow, which keeps the volume, is left to the
// material law (a viscosity there would stiffen the flow like a shear
// viscosity of order rho c h). The floor c / h keeps the share finite at
// rest.
QGPU_HD inline double viscosity_share(const float* grad, float c, float h) {
  const double div = double{grad[0]} + grad[4] + grad[8];
  double dev2 = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      const double d = 0.5 * (double{grad[3 * a + b]} + grad[3 * b + a]) - (a == b ? div / 3.0 : 0.0);
      dev2 += d * d;
    }
  const double floor = 1e-4 * c / h;
  const double share = std::fabs(div) / (std::fabs(div) + std::sqrt(dev2) + floor);
  return std::isfinite(share) ? share : 1.0;
}

// The velocity gradient of a solid particle corrected by the inverse of its
// kernel-gradient moment (exact for a linear velocity field also where the
// neighbourhood is cut by a free surface), in 3-D and where the moment is
// well conditioned; the summed gradient otherwise.
QGPU_HD inline void corrected_gradient(const SolidRates& rt, int dim, float* grad) {
  for (int k = 0; k < 9; ++k) grad[k] = rt.grad[k];
  if (dim != 3) return;
  const float* w = rt.moment;
  const float m[9] = {w[0], w[3], w[5], w[3], w[1], w[4], w[5], w[4], w[2]};
  const double c00 = double{m[4]} * m[8] - double{m[5]} * m[7];
  const double c01 = double{m[5]} * m[6] - double{m[3]} * m[8];
  const double c02 = double{m[3]} * m[7] - double{m[4]} * m[6];
  const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (!(det > solid_phase_detail::kSmallestMoment) || !std::isfinite(det)) return;
  const double inv[9] = {c00 / det,
                         (double{m[2]} * m[7] - double{m[1]} * m[8]) / det,
                         (double{m[1]} * m[5] - double{m[2]} * m[4]) / det,
                         c01 / det,
                         (double{m[0]} * m[8] - double{m[2]} * m[6]) / det,
                         (double{m[2]} * m[3] - double{m[0]} * m[5]) / det,
                         c02 / det,
                         (double{m[1]} * m[6] - double{m[0]} * m[7]) / det,
                         (double{m[0]} * m[4] - double{m[1]} * m[3]) / det};
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      double sum = 0.0;
      for (int c = 0; c < 3; ++c) sum += double{rt.grad[3 * a + c]} * inv[3 * c + b];
      grad[3 * a + b] = static_cast<float>(sum);
    }
}

// The stress terms of the particles in cell order, from the stress of the
// last step (particles of a part without strength: their pressure), their
// viscosity shares and, with `artificial`, their artificial stress terms.
struct SolidStressParams {
  const std::int32_t* order = nullptr;  // cell position to particle
  const float* density = nullptr;
  const float* pres = nullptr;
  const std::int32_t* geo = nullptr;  // 1-based part line
  const double* solid_state = nullptr;
  const char* strength = nullptr;  // per part line
  float* stress_term = nullptr;    // 6 per sorted particle
  float* share = nullptr;
  float* artificial = nullptr;  // 6 per sorted particle; null: none
};

QGPU_HD inline void solid_stress_point(const SolidStressParams& p, std::int64_t sidx) {
  const std::int64_t i = p.order[sidx];
  const float rho2 = p.density[i] * p.density[i];
  const double* sigma = p.solid_state + std::int64_t{kSolidStateStride} * i + 6;
  float* t = p.stress_term + 6 * sidx;
  const bool strength = p.strength[p.geo[i] - 1] != 0;
  p.share[sidx] =
      strength ? static_cast<float>(p.solid_state[std::int64_t{kSolidStateStride} * i + kViscositySwitchSlot]) : 1.0f;
  if (strength) {
    for (int k = 0; k < 6; ++k) t[k] = static_cast<float>(sigma[k]) / rho2;
  } else {
    const float pr = p.pres[i] / rho2;
    t[0] = t[1] = t[2] = -pr;
    t[3] = t[4] = t[5] = 0.0f;
  }
  if (p.artificial == nullptr) return;
  float* ra = p.artificial + 6 * sidx;
  if (strength) {
    artificial_stress_term(sigma, p.density[i], ra);
  } else {
    for (int k = 0; k < 6; ++k) ra[k] = 0.0f;
  }
}

// The force phase of the solid particles and their gradient pass: inputs
// in cell order, the rates written at each particle's own index.
struct SolidForceParams {
  MomentumParams mp;
  SortedParticles sp;
  SolidSorted ss;
  bool wall_on[6] = {};
  float wall[6] = {};
  const std::int32_t* order = nullptr;
  const char* strength = nullptr;  // per part line: the gradient pass skips parts without strength
  SolidRates* rates = nullptr;
};

// Whether a particle with stress term a presses on every wall its image
// mirrors (its normal stress on each is not tensile): only then does the
// image add to its velocity gradient and density rate.
QGPU_HD inline bool presses_on_walls(const float* a, const bool* flip) {
  bool pressing = true;
  for (int k = 0; k < 3; ++k) pressing = pressing && (!flip[k] || a[k] <= 0.0f);
  return pressing;
}

QGPU_HD inline void solid_force_point(const SolidForceParams& p, std::int64_t sidx) {
  const MomentumParams& mp = p.mp;
  const SortedParticles& sp = p.sp;
  const SolidSorted& ss = p.ss;
  const float* x = sp.pos + 4 * sidx;
  const float* v = sp.vel + 4 * sidx;
  const float* a = ss.stress_term + 6 * sidx;
  const float rho = sp.rho[sidx], c = sp.sound[sidx];
  const std::int32_t part = sp.part[sidx];
  SolidRates out;
  const float w0 = kernel_norm(mp.dim, x[3]);
  out.base.kernel_sum = v[3] / rho * w0;
  const float* ra = ss.artificial_term != nullptr ? ss.artificial_term + 6 * sidx : nullptr;
  const float share = ss.viscosity_share[sidx];
  kernelSPHSolidMomentum(mp, sp, ss, x, v, a, ra, x[3], v[3], rho, c, share, part, static_cast<std::int32_t>(sidx),
                         nullptr, true, out);
  for_each_wall_image(x, v, mp.support, p.wall_on, p.wall, [&](const float* q, const float* vi, const bool* flip) {
    // The mirrored stresses: a shear changes sign when one of its two axes
    // is mirrored.
    float ai[6], ri[6] = {};
    for (int k = 0; k < 6; ++k) ai[k] = a[k];
    if (ra != nullptr)
      for (int k = 0; k < 6; ++k) ri[k] = ra[k];
    const bool mirror[3] = {flip[0] != flip[1], flip[1] != flip[2], flip[2] != flip[0]};
    for (int k = 0; k < 3; ++k) {
      if (!mirror[k]) continue;
      ai[3 + k] = -ai[3 + k];
      ri[3 + k] = -ri[3 + k];
    }
    kernelSPHSolidMomentum(mp, sp, ss, q, vi, ai, ra != nullptr ? ri : nullptr, x[3], v[3], rho, c, share, part, -1,
                           flip, presses_on_walls(a, flip), out);
  });
  p.rates[p.order[sidx]] = out;
}

// The kicked velocities into the cell-ordered copies, for the gradient
// pass (the positions stay those of the force phase, which the neighbour
// grid was built for).
struct SolidVelocityParams {
  const std::int32_t* order = nullptr;  // cell position to particle
  const float* velo = nullptr;          // vx, vy, vz, mass by particle
  float* svel = nullptr;                // 4 per sorted particle
};

QGPU_HD inline void solid_velocity_point(const SolidVelocityParams& p, std::int64_t sidx) {
  const std::int64_t i = p.order[sidx];
  for (int k = 0; k < 3; ++k) p.svel[4 * sidx + k] = p.velo[4 * i + k];
}

// The gradient pass of a particle with strength at cell position sidx:
// the velocity gradient of the kicked velocities v(n+1/2) over the
// neighbourhood of the force phase, and its kernel-gradient moment, from
// its neighbours and, where it presses on the walls, their mirror images.
// The law then integrates the stress with the rate of the half step over
// which the particles move: a rate taken before the kick (v(n), the
// velocity of the force phase) trails the motion by half a step, and its
// stress acts on the body like a negative viscosity whose work drives the
// internal energy below the strain energy.
QGPU_HD inline void solid_gradient_point(const SolidForceParams& p, std::int64_t sidx) {
  if (p.strength[p.sp.part[sidx]] == 0) return;
  const MomentumParams& mp = p.mp;
  const SortedParticles& sp = p.sp;
  const float* x = sp.pos + 4 * sidx;
  const float* v = sp.vel + 4 * sidx;
  const float* a = p.ss.stress_term + 6 * sidx;
  float grad[9] = {}, moment[6] = {};
  kernelSPHSolidGradient(mp, sp, x, v, x[3], static_cast<std::int32_t>(sidx), nullptr, grad, moment);
  for_each_wall_image(x, v, mp.support, p.wall_on, p.wall, [&](const float* q, const float* vi, const bool* flip) {
    if (presses_on_walls(a, flip)) kernelSPHSolidGradient(mp, sp, q, vi, x[3], -1, flip, grad, moment);
  });
  SolidRates& out = p.rates[p.order[sidx]];
  for (int k = 0; k < 9; ++k) out.grad[k] = grad[k];
  for (int k = 0; k < 6; ++k) out.moment[k] = moment[k];
}

// The integration of a model with solid particles (arrays by particle
// index, per-part values by 0-based part line): solid_kick_point, the
// gradient pass (solid_velocity_point, solid_gradient_point), then
// solid_update_point.
struct SolidIntegrateParams {
  float* coord = nullptr;  // x, y, z, h
  float* velo = nullptr;   // vx, vy, vz, mass
  float* density = nullptr;
  float* eint = nullptr;
  float* pres = nullptr;
  float* free_surface = nullptr;
  std::int32_t* fail = nullptr;
  const std::int32_t* geo = nullptr;
  double* accel_prev = nullptr;
  const float* force = nullptr;  // null: no external force
  const SolidRates* rates = nullptr;
  const char* strength = nullptr;
  const SolidLawConstants* laws = nullptr;
  const float* rho0 = nullptr;
  const float* bulk = nullptr;
  const float* sound = nullptr;
  const float* floor = nullptr;
  const PartNumerics* numerics = nullptr;
  const SphEosPart* eos = nullptr;  // equations of state of parts without strength
  double* solid_state = nullptr;  // kSolidStateStride per particle
  float* stress = nullptr;        // 6 columns of n; null: none
  float* history = nullptr;       // columns of n; null: none
  std::int32_t n = 0;
  std::int32_t history_columns = 0;  // law columns written (at most 5)
  float g[3] = {};
  float dt = 0.0f;
  double dt_double = 0.0;
  double time_end = 0.0;  // the time at the end of the step
  double no_step = 0.0;  // the stable step of an inactive particle (infinity)
  std::int32_t dim = 3;
  std::int32_t mark_surface = 0;
  float density_floor = 0.0f;  // share of the reference density
  bool wall_on[6] = {};
  float wall[6] = {};
  const double* fields = nullptr;  // field values of damage references
  std::int32_t* refused = nullptr; // per particle: its damage step was refused
  float* grad = nullptr;           // 9 per particle: the velocity gradient the law reads
  double* dt_particle = nullptr;
  double* dissipation = nullptr;
  double* gravity_work = nullptr;
};

// The integration runs in two bodies per particle with the gradient pass
// between them (on the device kernels: the law's update keeps few values
// alive across its library calls). The first: kick and drift of particle
// i and its energy.
QGPU_HD inline void solid_kick_point(const SolidIntegrateParams& p, std::int64_t i) {
  p.dt_particle[i] = p.no_step;
  p.dissipation[i] = 0.0;
  p.gravity_work[i] = 0.0;
  p.refused[i] = 0;
  if (p.fail[i] != 0) return;
  const SolidRates& rt = p.rates[i];
  p.gravity_work[i] = kick_drift(p.coord, p.velo, p.accel_prev, p.force, i, rt.base.accel, p.g, p.dt, p.wall_on, p.wall);
  p.eint[i] += p.dt * rt.base.de;
}

// The second: the velocity gradient of particle i (of the gradient pass,
// corrected, when it has strength) and its density (from that gradient's
// volume rate when it has strength, so that its density and its law's
// pressure follow one volume); the law's update of its stress and history
// (a particle whose law reports failure leaves the body: its kinetic and
// internal energy leave the balance with it, as work), or the pressure of
// its part's equation of state (an explosive charge burns once the
// detonation front has reached it; its sound speed may rise above the
// part's); its stable step.
QGPU_HD inline void solid_update_point(const SolidIntegrateParams& p, std::int64_t i) {
  if (p.fail[i] != 0) return;
  const SolidRates& rt = p.rates[i];
  const std::int32_t u = p.geo[i] - 1;
  float drho = rt.base.drho;
  if (p.strength[u] != 0) {
    float* grad = p.grad + 9 * i;
    corrected_gradient(rt, p.dim, grad);
    drho = -p.density[i] * (grad[0] + grad[4] + grad[8]);
  }
  p.density[i] = sph_max(p.density[i] + p.dt * drho, p.density_floor * p.rho0[u]);
  const float* x = p.coord + 4 * i;
  const float* v = p.velo + 4 * i;
  const float rho = p.density[i];
  double* state = p.solid_state + std::int64_t{kSolidStateStride} * i;
  const std::int64_t n = p.n;
  float sound = p.sound[u];
  if (p.strength[u] != 0) {
    const float* grad = p.grad + 9 * i;
    SolidPointOutput po;
    solid_law_update(p.laws[u], grad, p.dt_double, state, p.fields, po);
    state[kViscositySwitchSlot] = viscosity_share(grad, p.sound[u], x[3]);
    const double* sigma = state + 6;
    p.pres[i] = static_cast<float>(-(sigma[0] + sigma[1] + sigma[2]) / 3.0);
    const double columns[5] = {po.effective_stress, po.plastic_strain, po.damage, po.temperature, po.strain_rate};
    if (p.history != nullptr)
      for (std::int32_t k = 0; k < p.history_columns; ++k) p.history[k * n + i] = static_cast<float>(columns[k]);
    if (po.refused) p.refused[i] = 1;
    if (po.failed) {
      p.fail[i] = 1;
      const double v2 = static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                        static_cast<double>(v[2]) * v[2];
      p.gravity_work[i] -= static_cast<double>(v[3]) * (0.5 * v2 + static_cast<double>(p.eint[i]));
    }
  } else {
    const SphEosPart& e = p.eos[u];
    const double ignition = e.code == kEosNone ? 0.0 : sph_eos_ignition(e, x, p.dim);
    p.pres[i] = sph_eos_pressure(e, rho, p.rho0[u], p.bulk[u], p.floor[u], p.eint[i], p.time_end, ignition, sound);
    for (int k = 0; k < 3; ++k) state[6 + k] = -static_cast<double>(p.pres[i]);
    for (int k = 3; k < 6; ++k) state[6 + k] = 0.0;
  }
  if (p.stress != nullptr)
    for (int k = 0; k < 6; ++k) p.stress[k * n + i] = static_cast<float>(state[6 + k]);
  if (p.mark_surface != 0) p.free_surface[i] = rt.base.kernel_sum < 0.75f ? 1.0f : 0.0f;
  p.dissipation[i] = static_cast<double>(rt.base.dissipation) * p.dt_double;
  const float h = x[3];
  const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  p.dt_particle[i] = 0.3 * h / (sound * (1.0 + 1.2 * p.numerics[u].alpha) + speed);
}

}  // namespace sph_module
