// The point update of the HSS material (MAT_HSS) shared by the host model
// (hss.cpp) and the device kernel of the GPU layer: power-law hardening
// with softening, temperature curves of the elastic and hardening
// constants, a filtered-rate or spring viscous term, the von Mises or
// principal-stress surface with the rate return, heating and the damage
// step of the caller's environment (see host_point_env.h).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/extensions/user_helpers.h"
#include "core/materials/material_point.h"
#include "core/materials/metal_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

namespace hss_point_detail {
inline constexpr int kBisections = 40;
inline constexpr double kBisectionTolerance = 1.0e-6;

// Even exponent of the principal-stress surface; 0 selects von Mises.
QGPU_HD inline int surface_exponent(double hosford) {
  return hosford < 1.0 ? 0 : 2 * material_point::round_int(0.5 * hosford);
}
}  // namespace hss_point_detail

// One point: S total strain, D strain increment, T stress (in/out), H history
// (21 values), M the material record; stiff_fac and stiff_visc the element's
// relaxation factor and viscous stiffness, nf failed points of the element.
template <class Env>
QGPU_HD inline void hss_point(const double* S, const double* D, double* T, double* H, const double* M,
                              double& stiff_fac, double& stiff_visc, std::int32_t& nf, double dt, const Env& env) {
  using material_point::equivalent_strain;
  using material_point::larger;
  using material_point::parm;
  using material_point::round_int;
  const double rho = parm(M, mat_slot::density);
  const double eps0_soft = parm(M, 16);
  double eps_p = H[0];
  double temp = H[1];
  double d1 = H[2], d2 = H[3], dmg = H[4];
  double sigma_y = H[5];
  double eps_s = H[6];
  double* a = H + 8;        // filtered rate or viscous strain
  double* e = H + 14;       // elastic deviatoric strain
  const double L = H[20];

  // 1. Softening factor.
  double m = 1.0;
  if (eps_s >= eps0_soft) m = 1.0 - parm(M, 18) * (1.0 - std::exp(-(eps_s - eps0_soft) * parm(M, 17) * L));

  // 2. Temperature curves.
  const double E = metal_point::parameter_or_curve(env, M, 2, 31, temp);
  const double nu = metal_point::parameter_or_curve(env, M, 3, 32, temp);
  const int cp_curve = round_int(parm(M, 78));
  const double cp = cp_curve != 0 ? env.curve(cp_curve, temp) : parm(M, mat_slot::heat_capacity);
  const double A = metal_point::parameter_or_curve(env, M, 7, 33, temp), B = metal_point::parameter_or_curve(env, M, 8, 34, temp), n = metal_point::parameter_or_curve(env, M, 9, 35, temp);
  const double G = E / (2.0 * (1.0 + nu));

  // 3. Pressure from the total strain less the thermal strain.
  const double t_ref = parm(M, mat_slot::reference_temperature);
  const int expansion_curve = round_int(parm(M, mat_slot::expansion_curve));
  double eps_v = S[0] + S[1] + S[2];
  if (expansion_curve != 0) {
    eps_v += 3.0 * (env.curve(expansion_curve, t_ref) - env.curve(expansion_curve, temp));
  } else {
    eps_v -= parm(M, mat_slot::heat_expansion) * (temp - t_ref);
  }
  const double p = -(E / (3.0 * (1.0 - 2.0 * nu))) * eps_v;

  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  double s[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double dlam = 0.0, w = 0.0, y = 0.0;
  const bool failed = dmg >= 1.0 && mode < 2;
  if (!failed) {
    // 5. Elastic deviatoric strain and the trial deviator.
    double de[6];
    material_point::strain_deviator(D, de);
    for (int i = 0; i < 6; ++i) {
      e[i] += de[i];
      s[i] = 2.0 * G * e[i];
    }

    // 6. Viscous term.
    const int viscous_curve = round_int(parm(M, 36));
    const double g22 = parm(M, 22);
    if (g22 != 0.0) {
      for (int i = 0; i < 6; ++i) a[i] += de[i];
      const double eps_eq = equivalent_strain(a);
      const double rate = dt > 0.0 ? eps_eq / dt : 0.0;
      stiff_visc = 0.0;
      stiff_fac = 1.0;
      if (eps_eq > 0.0) {
        double lo = 0.0, hi = 1.0, U = 0.5;
        for (int pass = 0; pass < hss_point_detail::kBisections; ++pass) {
          U = 0.5 * (lo + hi);
          y = env.curve(viscous_curve, rate * U);
          const double r = (y - 2.0 * g22 * eps_eq * (1.0 - U)) / (2.0 * g22 * eps_eq);
          if (std::fabs(r) < hss_point_detail::kBisectionTolerance) break;
          if (r > 0.0) {
            hi = U;
          } else {
            lo = U;
          }
        }
        for (int i = 0; i < 6; ++i) a[i] *= 1.0 - U;
        w = (1.0 - U) * eps_eq;
      }
    } else {
      const double c_dec = parm(M, 11);
      const double d = c_dec > 0.0 && dt > 0.0 ? std::exp(-dt / c_dec) : 0.0;
      stiff_fac = d;
      if (dt > 0.0) {
        for (int i = 0; i < 6; ++i) a[i] = d * a[i] + (1.0 - d) * de[i] / dt;
      }
      w = equivalent_strain(a);
      const double wave = std::sqrt(2.0 * E * rho);
      if (viscous_curve != 0 && w != 0.0) {
        y = env.curve(viscous_curve, w);
        const double y2 = env.curve(viscous_curve, 1.01 * w);
        stiff_visc = larger(stiff_visc, (y2 - y) / (0.01 * w * wave));
      } else {
        const double c = parm(M, 10);
        y = c * w;
        stiff_visc = larger(stiff_visc, c / wave);
      }
    }

    // 7-9. Flow stress, yield test and return.
    const double triax = parm(M, 12);
    auto flow = [&](double ep) {
      const double s0 = (A + B * std::pow(ep, n)) * m;
      return floored_flow_stress(s0 + triax * larger(0.0, s0 + 3.0 * p));
    };
    sigma_y = flow(eps_p);
    const int exponent = hss_point_detail::surface_exponent(parm(M, 13));
    double se = 0.0, dlam0 = 0.0, pv[3];
    std::int32_t yielding = 0;
    if (exponent == 0) {
      vonmises_1(G, sigma_y, se, s, dlam0, yielding);
    } else {
      tresca_1(exponent, G, sigma_y, se, s, pv, dlam0, yielding);
    }
    if (yielding == 1) {
      const double sigma_t = flow(eps_p + dlam0);
      const double c_rate = parm(M, 23), edot_rate = parm(M, 24);
      const bool rate_return = c_rate != 0.0 && dt > 1.0e-20;
      // The plastic strain rate the rate returns start from and leave behind.
      double epdot = rate_return ? dlam0 / dt : 0.0;
      if (exponent == 0) {
        if (rate_return) {
          vonmises_2_rate(G, sigma_y, sigma_t, se, s, eps_p, dlam, c_rate, edot_rate, dt, epdot);
        } else {
          vonmises_2(sigma_y, sigma_t, se, s, dlam0, eps_p, dlam);
        }
      } else {
        const double hs = (sigma_t - sigma_y) / dlam0;
        std::int32_t count = 0;
        if (rate_return) {
          tresca_2_rate(exponent, G, sigma_y, hs, se, s, pv, dlam0, eps_p, dlam, c_rate, edot_rate, dt, epdot,
                        count);
        } else {
          tresca_2(exponent, G, sigma_y, hs, se, s, pv, eps_p, dlam, count);
        }
      }
      sigma_y = flow(eps_p);
      if (cp != 0.0) temp += se * dlam * parm(M, mat_slot::work_conversion) / (rho * cp);
      for (int i = 0; i < 6; ++i) e[i] = s[i] / (2.0 * G);
    }

    // 10. Softening strain.
    const double edot_soft = parm(M, 15);
    if (eps0_soft != 0.0 && edot_soft > 0.0 && dt > 0.0 && temp < parm(M, 19)) {
      const double tau = eps0_soft / edot_soft;
      const double q = std::exp(-dt / tau);
      eps_s = larger(eps_s, eps_s * q + (1.0 - q) * dlam * tau / dt);
    }

    // 11. Viscous stress.
    if (w > 0.0) {
      for (int i = 0; i < 6; ++i) s[i] += y * a[i] / w;
    }
  }

  // 12-13. Damage and failure.
  if (criterion != 0 && (dmg < 1.0 || mode >= 2)) {
    double se = von_mises_deviator(s);
    const double dts = parm(M, 21) * (1.0 - m);
    double rate = w;
    const double axes[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    env.damage(d1, d2, s, se, p, S, eps_p, dlam, rate, temp + dts, eps_v, axes);
    dmg = larger(d1, d2);
  }
  metal_point::fail_by_damage(s, dmg, mode, nf);

  // Stress and history.
  metal_point::stress_from(s, p, T);
  H[0] = eps_p;
  H[1] = temp;
  H[2] = d1;
  H[3] = d2;
  H[4] = dmg;
  H[5] = sigma_y;
  H[6] = eps_s;
  H[7] = 1.0 - m;
}
