// The point update of MAT_ELASTIC shared by the host model (elastic.cpp)
// and the device kernel of the GPU layer: one routine of the point's data,
// the constants read from the material record once and a damage step given
// by the caller (the host calls the damage routine with the material's
// criterion, a device kernel its compiled-in criterion).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/material_point.h"
#include "core/database/host_device.h"

// The parameters a point update reads, taken from the record once.
struct ElasticConstants {
  double g, k, a, b, c, cdec, damp, pc, heat_expansion, reference_temperature;
  int criterion;
  int mode;  // failure mode of the damage property
};

inline ElasticConstants elastic_constants(const double* M) {
  using material_point::parm;
  using material_point::round_int;
  ElasticConstants m;
  m.g = parm(M, mat_slot::shear_modulus);
  m.k = parm(M, mat_slot::bulk_modulus);
  m.a = parm(M, 7);
  m.b = parm(M, 8);
  m.c = parm(M, 9);
  m.cdec = parm(M, 10);
  m.damp = parm(M, 11);
  m.pc = parm(M, 12);
  m.heat_expansion = parm(M, mat_slot::heat_expansion);
  m.reference_temperature = parm(M, mat_slot::reference_temperature);
  m.criterion = round_int(parm(M, mat_slot::damage_criterion));
  m.mode = round_int(parm(M, mat_slot::failure_mode));
  return m;
}

// The larger of two values as std::fmax gives it (a NaN gives way).
QGPU_HD inline double elastic_fmax(double x, double y) { return (x > y || y != y) ? x : y; }

// One point: S total strain, D strain increment, T stress (out), nf failed
// points of the element (raised when the point fails with failure mode 1),
// H history (10 values); s1, s2 and s4 take the larger of themselves and
// the point's tangent shear and bulk modulus, and the viscosity filter
// factor (when the viscous term runs). damage(dmg, T, p, em) advances the
// damage dmg of the deviatoric stress T, the pressure p and the volumetric
// strain em; it runs only when the material has a damage criterion.
template <class Damage>
QGPU_HD inline void elastic_point(const ElasticConstants& m, const double* S, const double* D, double* T,
                                  std::int32_t& nf, double* H, double& s1, double& s2, double& s4, double dt,
                                  const Damage& damage) {
  const double g = m.g, k = m.k, a = m.a, b = m.b, c = m.c, cdec = m.cdec, damp = m.damp, pc = m.pc;

  // Volumetric and deviatoric strain (tensor shears).
  const double ev = S[0] + S[1] + S[2];
  const double third = ev / 3.0;
  const double e[6] = {S[0] - third, S[1] - third, S[2] - third, 0.5 * S[3], 0.5 * S[4], 0.5 * S[5]};
  const double em = ev - m.heat_expansion * (H[6] - m.reference_temperature);

  s2 = elastic_fmax(s2, k);
  double p = -k * em;
  if (pc != 0.0 && -k * em <= pc) p = pc;

  if (a != 0.0 || b != 0.0) {
    // Equivalent strain.
    const double eq = 0.816497 * std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2] +
                                           2.0 * (e[3] * e[3] + e[4] * e[4] + e[5] * e[5]));
    const double f = 2.0 * g * (a + b * eq) * eq;
    for (int i = 0; i < 6; ++i) T[i] = 2.0 * g * e[i] + f * e[i];
    s1 = elastic_fmax(s1, g * (1.0 + (2.0 * a + 3.0 * b * eq) * eq));
  } else {
    for (int i = 0; i < 6; ++i) T[i] = 2.0 * g * e[i];
    s1 = elastic_fmax(s1, g);
  }

  if (c != 0.0 && dt > 1.0e-20) {
    const double r = cdec != 0.0 ? std::exp(-dt / cdec) : 0.0;
    s4 = r;
    for (int i = 0; i < 6; ++i) H[i] = r * H[i] + (1.0 - r) * D[i] / dt;
    for (int i = 0; i < 3; ++i) T[i] += c * H[i];
    for (int i = 3; i < 6; ++i) T[i] += 0.5 * c * H[i];
  }

  double dmg = H[7];
  if (m.criterion != 0) {
    damage(dmg, T, p, em);
    if (dmg >= 1.0 && m.mode < 2) {
      for (int i = 0; i < 6; ++i) T[i] = 0.0;
      if (m.mode == 1) ++nf;
    }
  }

  for (int i = 0; i < 3; ++i) T[i] -= p;

  if (damp != 0.0) {
    const double work = D[0] * T[0] + D[1] * T[1] + D[2] * T[2] + D[3] * T[3] + D[4] * T[4] + D[5] * T[5];
    if (work < 0.0) {
      for (int i = 0; i < 6; ++i) T[i] *= 1.0 - damp;
    }
  }
  H[7] = dmg;
}
