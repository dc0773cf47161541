// The point update of the visco-plastic material (MAT_VISCO_PLASTIC)
// shared by the host model (visco_plastic.cpp) and the device kernel of the
// GPU layer: Voce hardening with thermal and pressure factors and the
// secant return, a nonlinear-elastic deviatoric part, a viscous stress from
// the filtered strain rate and its curve, and the damage step of the
// caller's environment (see host_point_env.h).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/extensions/user_helpers.h"
#include "core/materials/material_point.h"
#include "core/materials/metal_point.h"
#include "core/database/host_device.h"

namespace visco_plastic_detail {

QGPU_HD inline double voce(const double* M, double ep) {
  using material_point::parm;
  return parm(M, 7) + parm(M, 8) * (1.0 - std::exp(-parm(M, 9) * ep)) +
         parm(M, 10) * (1.0 - std::exp(-parm(M, 11) * ep));
}

}  // namespace visco_plastic_detail

// One point: S total strain, D strain increment, T stress (in/out), nf
// failed points of the element, H history (20 values), M the material
// record; stiff_fac the viscous relaxation factor, stiff_g and stiff_visc
// take the larger of themselves and the point's shear and viscous
// stiffness.
template <class Env>
QGPU_HD inline void visco_plastic_point(const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                                        const double* M, double& stiff_fac, double& stiff_g, double& stiff_visc,
                                        double dt, const Env& env) {
  using material_point::equivalent_strain;
  using material_point::larger;
  using material_point::parm;
  using material_point::round_int;
  using visco_plastic_detail::voce;
  const double G = parm(M, mat_slot::shear_modulus);
  const double K = parm(M, mat_slot::bulk_modulus);
  const double rho = parm(M, mat_slot::density);
  const double sigma_0 = parm(M, 7);
  double eps_p = H[0], dmg = H[1], dmg2 = H[2], temp = H[3];
  double* e = H + 7;
  double* r = H + 13;

  // 1. Elastic predictor on the stored elastic strain.
  double s[6], de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) {
    e[i] += de[i];
    s[i] = 2.0 * G * e[i];
  }

  // 2. Pressure and the total deviatoric strain.
  const double eps_v = S[0] + S[1] + S[2];
  double d[6];
  material_point::strain_deviator(S, d);
  const double eps_th = eps_v - parm(M, mat_slot::heat_expansion) * (temp - parm(M, mat_slot::reference_temperature));
  double p = -K * eps_th;

  // 3-4. Thermal and pressure factors of the Voce flow stress.
  const double m = parm(M, 16), t0 = parm(M, 17), tm = parm(M, 18), beta = parm(M, 15);
  double theta = 1.0;
  if (m != 0.0 && tm > t0) {
    if (temp >= tm) {
      theta = 0.0;
    } else if (temp > t0) {
      theta = 1.0 - std::pow((temp - t0) / (tm - t0), m);
    }
  }
  const double pf = beta == 0.0 ? 1.0 : material_point::clamped(1.0 + beta * p / sigma_0, 0.5, 1.5);
  const double sigma_y = floored_flow_stress(theta * pf * voce(M, eps_p));

  // 5-6. Yield test and the secant return.
  double q = 0.0, dlam0 = 0.0, dep = 0.0;
  std::int32_t yielding = 0;
  vonmises_1(G, sigma_y, q, s, dlam0, yielding);
  if (yielding == 1) {
    const double sigma_y1 = theta * pf * voce(M, eps_p + dlam0);
    const double q_trial = q;
    vonmises_2(sigma_y, sigma_y1, q, s, dlam0, eps_p, dep);
    const double scale = q / q_trial;
    for (int i = 0; i < 6; ++i) e[i] *= scale;
    const double cp = parm(M, mat_slot::heat_capacity);
    if (cp != 0.0) temp += dep * parm(M, mat_slot::work_conversion) * q / (cp * rho);
  }

  // 7. Damage with the plastic strain rate of the step.
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  if (criterion != 0) {
    double rate = dt > 0.0 ? dep / dt : 0.0;
    const double axes[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    env.damage(dmg, dmg2, s, q, p, S, eps_p, dep, rate, temp, eps_th, axes);
  }

  // 8. The pressure.
  metal_point::stress_from(s, p, T);

  // 9. Nonlinear-elastic part of the total deviatoric strain.
  const double E = equivalent_strain(d);
  double W = 0.0;
  const double alpha = parm(M, 14), n = parm(M, 19);
  if (alpha != 0.0 && E > 0.0) {
    const double f = std::pow(E, n - 1.0);
    for (int i = 0; i < 6; ++i) T[i] += 2.0 * G * alpha * f * d[i];
    stiff_g = larger(stiff_g, (alpha * n * f + 1.0) * G);
    W = 3.0 * alpha * G * std::pow(E, n + 1.0) / (n + 1.0);
  } else {
    stiff_g = larger(stiff_g, G);
  }

  // 10. Viscous part from the filtered strain rate.
  const int curve = round_int(parm(M, 12));
  if (dt > 1.0e-20 && curve != 0) {
    const double cdec = parm(M, 13);
    const double a = cdec != 0.0 ? std::exp(-dt / cdec) : 0.0;
    stiff_fac = a;
    for (int i = 0; i < 3; ++i) r[i] = a * r[i] + (1.0 - a) * D[i] / dt;
    for (int i = 3; i < 6; ++i) r[i] = a * r[i] + (1.0 - a) * 0.5 * D[i] / dt;
    const double rate = equivalent_strain(r);
    if (rate > 0.0) {
      env.publish(p, temp, rate, material_point::smaller(1.0, dmg), eps_p, sigma_0);
      const double sigma_v = env.curve(curve, rate);
      for (int i = 0; i < 6; ++i) T[i] += sigma_v / rate * r[i];
      stiff_visc = larger(stiff_visc, sigma_v / (std::sqrt(2.0 * rho * parm(M, 42)) * rate));
    }
  }

  // 11. Failure.
  if (criterion != 0 && dmg >= 1.0 && mode < 2) {
    for (int i = 0; i < 3; ++i) T[i] = -p;
    for (int i = 3; i < 6; ++i) T[i] = 0.0;
    q = 0.0;
    if (mode == 1) ++nf;
  }

  // 12. History.
  H[0] = eps_p;
  H[1] = dmg;
  H[2] = dmg2;
  H[3] = temp;
  H[19] = W + 0.5 * (p * p / K + q * q / (3.0 * G));
}
