// The point update of MAT_JC shared by the host model (johnson_cook.cpp)
// and the device kernel of the GPU layer: the constants read from the
// material record once, the point's update with a damage step given by the
// caller (the host calls the damage routine with the material's criterion,
// a device kernel its compiled-in criterion).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/database/host_device.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/jc_power.h"
#include "core/materials/material_point.h"

// The parameters a point update reads, taken from the record once per call,
// and eps_t^n, the one power that depends on parameters alone (computed
// when a point first needs it).
struct JohnsonCookConstants {
  double g, k, A, B, n, C, m, t0, tm, eps0, cp, kq, d, e, eps_t, theta_min;
  double heat_expansion, reference_temperature, density;
  int criterion;
  int mode;  // failure mode of the damage property
  double eps_t_power = 0.0;
  bool eps_t_power_set = false;
};

inline JohnsonCookConstants jc_constants(const double* M) {
  using material_point::parm;
  using material_point::round_int;
  JohnsonCookConstants c;
  c.g = parm(M, mat_slot::shear_modulus);
  c.k = parm(M, mat_slot::bulk_modulus);
  c.A = parm(M, 7);
  c.B = parm(M, 8);
  c.n = parm(M, 9);
  c.C = parm(M, 10);
  c.m = parm(M, 11);
  c.t0 = parm(M, 12);
  c.tm = parm(M, 13);
  c.eps0 = parm(M, 14);
  c.cp = parm(M, 15);
  c.kq = parm(M, 16);
  c.d = parm(M, 17);
  c.e = parm(M, 18);
  c.eps_t = parm(M, 19);
  c.theta_min = parm(M, 20);
  c.heat_expansion = parm(M, mat_slot::heat_expansion);
  c.reference_temperature = parm(M, mat_slot::reference_temperature);
  c.density = parm(M, mat_slot::density);
  c.criterion = round_int(parm(M, mat_slot::damage_criterion));
  c.mode = round_int(parm(M, mat_slot::failure_mode));
  return c;
}

// (A + B eps^n) with the lowered initial yield stress a_p of the point: below
// the transition strain the curve starts at a_p and meets A + B eps^n there.
QGPU_HD inline void hardening_terms(JohnsonCookConstants& c, double eps_p, double a_p, double& a1, double& b1) {
  a1 = c.A;
  b1 = c.B;
  if (eps_p < c.eps_t && a_p < c.A) {
    if (!c.eps_t_power_set) {
      c.eps_t_power = power_of(c.eps_t, c.n);
      c.eps_t_power_set = true;
    }
    b1 = c.B + (c.A - a_p) / c.eps_t_power;
    a1 = a_p;
  }
}

// One point: S total strain, D strain increment, T stress (in: the last
// stress, out: the new one), nf failed points of the element, H history (7
// values: plastic strain, smoothed rate, temperature, damage, D2, initial
// yield stress, yield stress without the rate factor). damage(dmg, dmg2,
// s, seff, p, S, eps_p, deps_p, rate, temp, eps_v) advances the damage; it
// runs only when the material has a damage criterion.
template <class Damage>
QGPU_HD inline void johnson_cook_point(JohnsonCookConstants& c, const double* S, const double* D, double* T,
                                       std::int32_t& nf, double* H, double dt, const Damage& damage) {
  using material_point::fmax_value;
  using material_point::fmin_value;
  const double g = c.g, n = c.n, C = c.C, m = c.m, t0 = c.t0, tm = c.tm, eps0 = c.eps0, cp = c.cp;

  double eps_p = H[0];
  double rate = H[1];
  double temp = H[2];
  const double a_p = H[5];

  // 1. A lowered initial yield stress meets A + B eps^n at the transition strain.
  double a1, b1;
  hardening_terms(c, eps_p, a_p, a1, b1);

  // 2. Deviatoric trial stress.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * g * de[i];

  // 3. Pressure from the total strain.
  const double eps_v = S[0] + S[1] + S[2] - c.heat_expansion * (temp - c.reference_temperature);
  const double p = -c.k * eps_v;

  // 4. Thermal factor.
  double theta = 1.0;
  if (m != 0.0 && temp > t0) theta = fmax_value(c.d - c.e * power_of((temp - t0) / (tm - t0), m), c.theta_min);

  // 5. Rate factor from the smoothed deviatoric strain rate.
  double phi = 1.0;
  if (C != 0.0) {
    const double r = material_point::equivalent_strain_rate(de, dt);
    rate = 0.9 * rate + 0.1 * r;
    if (rate > eps0) phi = 1.0 + C * jc_log(rate / eps0);
  }

  // 6-8. Yield check and secant return.
  const double sigma_y = floored_flow_stress((a1 + b1 * power_of(eps_p, n)) * theta * phi);
  double seff = 0.0, dl = 0.0, deps_p = 0.0;
  std::int32_t plastic = 0;
  vonmises_1(g, sigma_y, seff, s, dl, plastic);
  if (plastic == 1) {
    const double sigma_y_trial = theta * phi * (a1 + b1 * power_of(eps_p + dl, n));
    vonmises_2(sigma_y, sigma_y_trial, seff, s, dl, eps_p, deps_p);
    if (cp != 0.0) temp = fmin_value(temp + c.kq * seff * deps_p / (c.density * cp), tm);
  }

  // 9-10. Damage.
  double dmg = H[3], dmg2 = H[4];
  if (c.criterion != 0) {
    damage(dmg, dmg2, s, seff, p, S, eps_p, deps_p, rate, temp, eps_v);
    if (dmg >= 1.0 && c.mode < 2) {
      for (int i = 0; i < 6; ++i) s[i] = 0.0;
      if (c.mode == 1) ++nf;
    }
  }

  // 11-12. Stress and history.
  H[3] = dmg;
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[0] = eps_p;
  H[1] = rate;
  H[2] = temp;
  H[4] = dmg2;
  H[6] = sigma_y / phi;
}

