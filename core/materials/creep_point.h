// The point update of the creep material (MAT_CREEP) shared by the host
// model (creep.cpp) and the device kernel of the GPU layer: constants from
// their temperature curves, the creep increment by bounded bisection, the
// plastic return by bounded Newton passes, heating and the damage step of
// the caller's environment (see host_point_env.h).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/material_point.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/metal_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

namespace creep_point_detail {
inline constexpr int kBisections = 100;
inline constexpr int kNewtonPasses = 50;
}  // namespace creep_point_detail

// One point: S total strain, D strain increment, T stress (in/out), H history
// (15 values), M the material record; stiff_g and stiff_k take the larger of
// themselves and the point's shear and bulk modulus.
template <class Env>
QGPU_HD inline void creep_point(const double* S, const double* D, double* T, double* H, const double* M,
                                double& stiff_g, double& stiff_k, double dt, const Env& env) {
  using material_point::larger;
  using material_point::parm;
  using material_point::round_int;
  double eps_p = H[0];
  const double eps_c = H[1];
  double temp = H[3];
  double dmg = H[4], dmg2 = H[5];
  double* e = H + 6;
  const double t_s = H[14];

  // 1-2. Parameters at the temperature, moduli.
  env.set_temperature(temp);
  const double E = metal_point::parameter_or_curve(env, M, 2, 22, temp), nu = metal_point::parameter_or_curve(env, M, 3, 23, temp);
  const double A = metal_point::parameter_or_curve(env, M, 7, 27, temp), B = metal_point::parameter_or_curve(env, M, 8, 28, temp), n = metal_point::parameter_or_curve(env, M, 9, 29, temp);
  const double c0 = metal_point::parameter_or_curve(env, M, 10, 30, temp), c1 = metal_point::parameter_or_curve(env, M, 11, 31, temp), c2 = metal_point::parameter_or_curve(env, M, 12, 32, temp);
  const double c3 = metal_point::parameter_or_curve(env, M, 13, 33, temp);
  const int cp_curve = round_int(parm(M, 78));
  const double cp = cp_curve != 0 ? env.curve(cp_curve, temp) : parm(M, mat_slot::heat_capacity);
  const double G = E / (2.0 * (1.0 + nu)), K = E / (3.0 * (1.0 - 2.0 * nu));
  stiff_g = larger(stiff_g, G);
  stiff_k = larger(stiff_k, K);

  // 3. Pressure.
  double eps_v = S[0] + S[1] + S[2] + H[13];
  const int expansion_curve = round_int(parm(M, mat_slot::expansion_curve));
  if (expansion_curve != 0) {
    eps_v += 3.0 * (env.curve(expansion_curve, t_s) - env.curve(expansion_curve, temp));
  } else {
    eps_v -= parm(M, mat_slot::heat_expansion) * (temp - t_s);
  }
  const double p = -K * eps_v;

  // 4. Elastic predictor.
  double s[6], de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) {
    e[i] += de[i];
    s[i] = 2.0 * G * e[i];
  }
  double q = von_mises_deviator(s);
  if (q == 0.0) q = 1.0e-20;

  // 5. Yield stress and creep resistance.
  const double sigma_y = floored_flow_stress(A + B * std::pow(eps_p, n));
  const double sigma_c = larger(0.5 * c1, c1 + c2 * eps_c + c3 * std::pow(eps_c, parm(M, 14)));

  // 6. Creep increment: bisection on the fraction of the largest increment.
  double d_c = 0.0;
  if (dt > 0.0) {
    double f = 0.99, lo = 0.0, hi = 0.99;
    for (int pass = 0; pass < creep_point_detail::kBisections; ++pass) {
      d_c = f * q / (3.0 * G);
      const double rate = d_c / dt;
      const double residual = (rate - std::pow((q - 3.0 * G * d_c) / sigma_c, c0)) / larger(1.0e-9, rate);
      if (residual > 0.0) {
        hi = f;
      } else {
        lo = f;
      }
      f = 0.5 * (lo + hi);
      if (std::fabs(residual) <= 1.0e-4) break;
    }
  }

  // 7. Creep relaxation.
  const double r_c = 1.0 - d_c * 3.0 * G / q;
  const double q_c = q * r_c;

  // 8. Plasticity above the yield stress: Newton on the fraction of the
  // perfectly plastic increment.
  double d_p = 0.0, r_p = 1.0;
  if (q_c > sigma_y) {
    const double over = q_c - sigma_y, d_max = over / (3.0 * G);
    double x = 1.0;
    for (int pass = 0; pass < creep_point_detail::kNewtonPasses; ++pass) {
      const double ep1 = eps_p + x * d_max;
      // The hardening term stops at the floor of the flow stress.
      const double hardening = A + B * std::pow(ep1, n);
      const double f = floored_flow_stress(hardening) - q_c + x * over;
      const double slope = (hardening > 0.0 ? B * n * std::pow(ep1, n - 1.0) * d_max : 0.0) + over;
      double next = x - f / slope;
      if (next < 0.0) next = 1.0e-4;
      const bool done = std::fabs(f) <= 0.001 * sigma_y || next == x;
      x = next;
      if (done) break;
    }
    d_p = x * d_max;
    eps_p += d_p;
    r_p = (q_c - x * over) / q_c;
    q = q_c * r_p;
  } else {
    q = q_c;
  }

  // 9. Deviator and elastic strain relax together.
  const double scale = r_c * r_p;
  for (int i = 0; i < 6; ++i) {
    s[i] *= scale;
    e[i] *= scale;
  }

  // 10. Damage (carried only).
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  if (criterion != 0) {
    double rate = 0.0;
    const double axes[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    env.damage(dmg, dmg2, s, q, p, S, eps_p, d_p, rate, temp, eps_v, axes);
  }

  // 11-13. Stress, heating and history.
  metal_point::stress_from(s, p, T);
  if (cp != 0.0) temp += parm(M, mat_slot::work_conversion) * (d_c + d_p) * q / (parm(M, mat_slot::density) * cp);
  H[0] = eps_p;
  H[1] = eps_c + d_c;
  H[2] = q;
  H[3] = temp;
  H[4] = dmg;
  H[5] = dmg2;
  H[12] = sigma_y;
}
