// The point update of MAT_METAL shared by the host model (metal.cpp) and the
// device kernel of the GPU layer: tabulated hardening with mixed isotropic
// and kinematic hardening, rate factor, thermal and damage softening, a
// plastic strain limit, adiabatic heating and the von Mises or Hosford
// surface. The constants are read from the material record once; the curve
// look-ups and the damage step come from the caller's environment (the
// host evaluates curves and functions from its curve store and calls its
// damage routine, a device kernel reads the device curve tables and runs its
// compiled-in damage criterion).
//
// The environment `env` provides
//   double curve(int number, double x)           value of curve `number` (from 1) at x
//   void inverse(int number, double y, double& slope, double& x, double dx)
//                                                abscissa and slope where the curve reaches y
//   void publish(double p, double temp, double rate, double damage, double eps_p, double initial)
//                                                the expression values of function curves
//   void damage(double& dmg, double& dmg2, const double* dev, double& seff, double p, const double* S,
//               double eps_p, double deps_p, double& rate, double temp, double eps_v, const double* dirs)
//                                                one step of the material's damage criterion
#pragma once

#include <cmath>
#include <cstdint>

#include "core/extensions/user_helpers.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

struct MetalConstants {
  double density, xi, C, eps0, m, t0, tm, s0, s1, evoid, theta_min, eps_limit;
  double g, k, heat_expansion, heat_capacity, work_conversion, reference_temperature;
  int curve;            // yield curve number (from 1)
  int expansion_curve;  // thermal strain curve number, 0: the coefficient
  int exponent;         // 0: von Mises, else the Hosford exponent (1 read as 16)
  int criterion;        // damage criterion, 0: none
  int mode;             // failure mode of the damage property
};

inline MetalConstants metal_constants(const double* M) {
  using material_point::parm;
  using material_point::round_int;
  MetalConstants c;
  c.density = parm(M, mat_slot::density);
  c.curve = round_int(parm(M, 7));
  c.xi = parm(M, 8);
  c.exponent = round_int(parm(M, 9));
  if (c.exponent == 1) c.exponent = 16;
  c.C = parm(M, 10);
  c.eps0 = parm(M, 11);
  c.m = parm(M, 12);
  c.t0 = parm(M, 13);
  c.tm = parm(M, 14);
  c.s0 = parm(M, 15);
  c.s1 = parm(M, 16);
  c.evoid = parm(M, 17);
  c.theta_min = parm(M, 21);
  c.eps_limit = parm(M, 22);
  c.g = parm(M, mat_slot::shear_modulus);
  c.k = parm(M, mat_slot::bulk_modulus);
  c.heat_expansion = parm(M, mat_slot::heat_expansion);
  c.heat_capacity = parm(M, mat_slot::heat_capacity);
  c.work_conversion = parm(M, mat_slot::work_conversion);
  c.reference_temperature = parm(M, mat_slot::reference_temperature);
  c.expansion_curve = round_int(parm(M, mat_slot::expansion_curve));
  c.criterion = round_int(parm(M, mat_slot::damage_criterion));
  c.mode = round_int(parm(M, mat_slot::failure_mode));
  return c;
}

namespace metal_plasticity {

inline constexpr double kNoLimit = 1.0e20;

// Equivalent value of a deviator on the yield surface in use: the von Mises
// value, or the largest minus the smallest principal value for Hosford.
QGPU_HD inline double surface_equivalent(const double* s, int exponent) {
  if (exponent == 0) return von_mises_deviator(s);
  double lam[3];
  eigval_3x3_symm(s, lam);
  const double hi = lam[0] > lam[1] ? (lam[0] > lam[2] ? lam[0] : lam[2]) : (lam[1] > lam[2] ? lam[1] : lam[2]);
  const double lo = lam[0] < lam[1] ? (lam[0] < lam[2] ? lam[0] : lam[2]) : (lam[1] < lam[2] ? lam[1] : lam[2]);
  return hi - lo;
}

}  // namespace metal_plasticity

// One point: S total strain, D strain increment (the void strain of an
// opening point is taken off it), T stress (in: last stress, out: new
// stress), nf failed points of the element, H history (36 values), sgrad
// the element's irregularization value, dt the time step.
template <class Env>
QGPU_HD inline void metal_plasticity_point(const MetalConstants& c, const double* S, double* D, double* T,
                                           std::int32_t& nf, double* H, double sgrad, double dt, const Env& env) {
  using metal_plasticity::kNoLimit;
  using material_point::fmax_value;
  using material_point::fmin_value;
  const double g = c.g, k = c.k, xi = c.xi, s0 = c.s0, s1 = c.s1, evoid = c.evoid;
  const int exponent = c.exponent;

  double eps_p = H[0];
  double temp = H[1];
  double dmg = H[2];
  double* back = H + 8;
  double* void_strain = H + 30;

  // 1. Volumetric strain less the thermal strain.
  double eps_v;
  if (c.expansion_curve != 0) {
    eps_v = S[0] + S[1] + S[2] -
            3.0 * (env.curve(c.expansion_curve, temp) - env.curve(c.expansion_curve, c.reference_temperature));
  } else {
    eps_v = S[0] + S[1] + S[2] - c.heat_expansion * (temp - c.reference_temperature);
  }

  // 2. Softening and void opening past the damage threshold.
  double softening = H[29];
  if (dmg > s0) {
    softening = fmin_value(1.0, (dmg - s0) / (1.0 - s0));
    if (evoid > 0.0) {
      double lam[3], vec[9];
      eigval_3x3_symm(T, lam);
      eigvec_3x3_symm(T, lam, vec);
      const double* n = vec + 3 * material_point::largest_index(lam);
      const double w = evoid * (softening - H[29]);
      const double dv[6] = {fmax_value(0.0, w * n[0] * n[0]), fmax_value(0.0, w * n[1] * n[1]),
                            fmax_value(0.0, w * n[2] * n[2]), fmax_value(0.0, w * n[0] * n[1]),
                            fmax_value(0.0, w * n[1] * n[2]), fmax_value(0.0, w * n[2] * n[0])};
      for (int i = 0; i < 6; ++i) {
        void_strain[i] += dv[i];
        D[i] -= dv[i];
      }
      eps_v -= void_strain[0] + void_strain[1] + void_strain[2];
    }
  }

  // 3. Pressure.
  const double p = -k * (H[5] + eps_v);

  // 4. Deviatoric trial stress.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * g * de[i];

  // 5. Thermal and softening factor.
  double theta = 1.0;
  if (c.m != 0.0 && temp > c.t0) {
    const double r = fmin_value(0.9999, (temp - c.t0) / (c.tm - c.t0));
    theta = fmax_value(c.theta_min, 1.0 - std::pow(r, c.m));
  }
  if (dmg > s0) theta *= (s1 - 1.0) * softening + 1.0;

  // 6. Stress relative to the back stress.
  if (xi != 0.0) {
    for (int i = 0; i < 6; ++i) s[i] -= theta * back[i];
  }

  // 7. Yield stress; the plastic strain limit freezes plasticity.
  double sigma_y = H[4] * theta;
  double deps_p = 0.0;
  if (eps_p > c.eps_limit) {
    sigma_y = kNoLimit;
    dmg = fmax_value(dmg, 1.0);
  }

  // 8. Yield check and return.
  double seff = 0.0, dl = 0.0, pv[3] = {0.0, 0.0, 0.0};
  std::int32_t plastic = 0;
  if (exponent == 0) {
    vonmises_1(g, sigma_y, seff, s, dl, plastic);
  } else {
    tresca_1(exponent, g, sigma_y, seff, s, pv, dl, plastic);
  }
  double hs = 0.0;
  if (plastic == 1) {
    env.publish(p, temp, H[6], fmin_value(dmg, 1.0), eps_p + dl, H[24]);
    double sigma_y_trial;
    if (xi == 0.0) {
      const double y = env.curve(c.curve, eps_p + dl);
      hs = (y - H[4]) / dl;
      sigma_y_trial = y * theta;
      H[14] = 0.0;
    } else {
      const double equivalent = metal_plasticity::surface_equivalent(s, exponent);
      env.inverse(c.curve, equivalent, hs, H[25], exponent == 0 ? 0.001 : 0.01);
      H[14] = metal_plasticity::surface_equivalent(back, exponent);
      sigma_y_trial = dl * hs * theta + sigma_y;
    }
    std::int32_t passes = 0;
    if (c.C == 0.0 || dt <= 1.0e-20) {
      if (exponent == 0) {
        vonmises_2(sigma_y, sigma_y_trial, seff, s, dl, eps_p, deps_p);
      } else {
        tresca_2(exponent, g, sigma_y, hs * theta, seff, s, pv, eps_p, deps_p, passes);
      }
      H[6] = deps_p / dt;
    } else if (exponent == 0) {
      vonmises_2_rate(g, sigma_y, sigma_y_trial, seff, s, eps_p, deps_p, c.C, c.eps0, dt, H[6]);
    } else {
      tresca_2_rate(exponent, g, sigma_y, hs * theta, seff, s, pv, dl, eps_p, deps_p, c.C, c.eps0, dt, H[6], passes);
    }
  }

  // 9. Hardening, back stress and adiabatic heating.
  if (deps_p > 0.0) {
    H[4] += (1.0 - xi) * hs * deps_p;
    const double q = von_mises_deviator(s);
    if (xi != 0.0) {
      const double f = xi * deps_p * hs / q;
      for (int i = 0; i < 6; ++i) back[i] += f * s[i];
    }
    if (c.heat_capacity != 0.0) temp += deps_p * c.work_conversion * q / (c.density * c.heat_capacity);
  }

  // 10. Stress deviator.
  double dev[6];
  for (int i = 0; i < 6; ++i) dev[i] = s[i] + theta * back[i];

  // 11-12. Damage.
  double dmg2 = H[3];
  if (c.criterion != 0 && (dmg < 1.0 || c.mode > 1)) {
    double seff_dev = von_mises_deviator(dev);
    env.damage(dmg, dmg2, dev, seff_dev, p, S, eps_p, (1.0 + sgrad) * deps_p, H[6], temp, eps_v, H + 15);
  }
  if (dmg >= 1.0 && c.mode < 2) {
    for (int i = 0; i < 6; ++i) dev[i] = 0.0;
    if (c.mode == 1) ++nf;
  }

  // 13. History and stress.
  H[0] = eps_p;
  H[1] = temp;
  H[2] = dmg;
  H[3] = dmg2;
  H[7] = H[4] * theta;
  H[26] = fmax_value(dmg, dmg2);
  H[28] = void_strain[0] + void_strain[1] + void_strain[2];
  H[29] = softening;
  for (int i = 0; i < 3; ++i) T[i] = dev[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = dev[i];
}
