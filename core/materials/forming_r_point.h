// The point update of the forming material with R-values (MAT_FORMING_R)
// shared by the host model (forming_r.cpp) and the device kernel of the GPU
// layer: flow curve, R-values and kinematic share from curves of the
// plastic strain, the anisotropic return in the material frame of history
// slots 4-12 (at most 10 passes), softening and the damage step of the
// caller's environment (see host_point_env.h).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/material_point.h"
#include "core/materials/metal_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

namespace forming_r_detail {

inline constexpr int kReportPass = 10;
inline constexpr double kTolerance = 1.0e-5;

// Softening mode: the damage s0 and yield factor s1 in slots 12 and 13.
QGPU_HD inline bool softening_mode(const double* M) { return material_point::parm(M, 13) != 0.0; }

}  // namespace forming_r_detail

// One point: S total strain, D strain increment, T stress (in/out), efail
// the element's failure flag (raised by a point failing with failure mode
// 1), H history (20 values), M the material record, dt the time step. The
// return in the material frame stops after 10 passes; env.report(residual)
// is told when it did not converge by then.
template <class Env>
QGPU_HD inline void forming_r_point(const double* S, const double* D, double* T, std::int32_t& efail, double* H,
                                    const double* M, [[maybe_unused]] double dt, const Env& env) {
  using material_point::larger;
  using material_point::parm;
  using material_point::round_int;
  using forming_r_detail::softening_mode;
  const double G = parm(M, mat_slot::shear_modulus);
  const double K = parm(M, mat_slot::bulk_modulus);
  const int flow = round_int(parm(M, 7));
  double eps_p = H[0];
  double sigma_y = H[1];
  const double sigma_y_start = H[1];
  double dmg = H[2], dmg2 = H[3];
  const double* Q = H + 4;  // columns e1, e2, e3
  double* alpha = H + 13;

  // 1-2. Context values and the parameters along the strain.
  env.publish(0.0, 0.0, 0.0, 0.0, eps_p, sigma_y);
  const bool xi_curve = round_int(parm(M, 24)) != 0;
  double xi = material_point::clamped(metal_point::parameter_or_curve(env, M, 8, 24, eps_p), 0.0, 1.0);
  const double r00 = metal_point::parameter_or_curve(env, M, 9, 25, eps_p);
  const double r45 = metal_point::parameter_or_curve(env, M, 10, 26, eps_p);
  const double r90 = metal_point::parameter_or_curve(env, M, 11, 27, eps_p);

  // 3-4. Pressure and the trial relative stress.
  const double eps_v = S[0] + S[1] + S[2];
  double p = -K * eps_v;
  double eta[6], de[6];
  material_point::stress_deviator(T, eta);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) eta[i] += 2.0 * G * de[i] - alpha[i];
  double q = von_mises_deviator(eta);

  // 5. Softening.
  double N = 1.0;
  if (softening_mode(M)) {
    const double s0 = parm(M, 12), s1 = parm(M, 13);
    if (dmg >= s0) {
      const double r = material_point::smaller(1.0, (dmg - s0) / (1.0 - s0));
      xi = r;
      N = (s1 - 1.0) * r + 1.0;
    }
  }

  // 6-12. Plastic return in the material frame.
  double dep = 0.0;
  double alpha_new[6];
  for (int i = 0; i < 6; ++i) alpha_new[i] = alpha[i];
  if (q > N * sigma_y) {
    double hs;
    if (xi_curve || xi != 0.0) {
      double scaled[6];
      for (int i = 0; i < 6; ++i) scaled[i] = sigma_y / q * eta[i] + alpha[i];
      double x = eps_p;
      env.inverse(flow, von_mises_deviator(scaled), hs, x, 0.01);
    } else {
      sigma_y = env.curve(flow, eps_p);
      hs = (env.curve(flow, eps_p + 0.001) - sigma_y) / 0.001;
    }
    double m[6];
    rotate_sym_tensor(eta, Q, m, 1);
    double sbar = N * sigma_y_start;
    const double c = 3.0 / (2.0 * r45 + 1.0);
    const double f00 = (r00 - 1.0) / (r00 + 1.0), f90 = (r90 - 1.0) / (r90 + 1.0);
    for (int pass = 1;; ++pass) {
      const double U = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
      double a1 = 0.0, a2 = 0.0;
      if (U != 0.0) {
        a1 = larger(0.0, m[0] * m[0] / U - 1.0 / 6.0) * m[0] * f00;
        a2 = larger(0.0, m[1] * m[1] / U - 1.0 / 6.0) * m[1] * f90;
      }
      const double w[6] = {(m[0] - a2) * c, (m[1] - a1) * c, (m[2] + a1 + a2) * c, m[3], m[4], m[5]};
      const double qw = von_mises_deviator(w);
      const double mw = m[0] * w[0] + m[1] * w[1] + m[2] * w[2] + 2.0 * (m[3] * w[3] + m[4] * w[4] + m[5] * w[5]);
      const double dlam = (q - sbar) / (1.5 / q * mw + N * qw * hs / (3.0 * G));
      dep += qw * dlam / (3.0 * G);
      for (int i = 0; i < 6; ++i) m[i] -= dlam * w[i];
      q = von_mises_deviator(m);
      sbar = N * (sigma_y + hs * dep);
      const double residual = std::fabs(q / sbar - 1.0);
      if (pass >= forming_r_detail::kReportPass) {
        env.report(residual);
        break;
      }
      if (residual <= forming_r_detail::kTolerance) break;
    }
    sigma_y += (1.0 - xi) * hs * dep;
    rotate_sym_tensor(m, Q, eta, 0);
    eps_p += dep;
    if (xi != 0.0) {
      const double qn = von_mises_deviator(eta);
      if (qn > sigma_y_start) {
        for (int i = 0; i < 6; ++i) alpha_new[i] = alpha[i] + xi * (qn - sigma_y_start) / qn * eta[i];
      }
    }
  }
  double s[6];
  for (int i = 0; i < 6; ++i) s[i] = eta[i] + alpha[i];

  // 13-15. Damage, failure and stress.
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  if (criterion != 0 && (dmg < 1.0 || mode >= 2)) {
    double se = von_mises_deviator(s), rate = 0.0;
    env.damage(dmg, dmg2, s, se, p, S, eps_p, dep, rate, 0.0, eps_v, Q);
  }
  metal_point::fail_by_damage(s, dmg, mode, efail);
  metal_point::stress_from(s, p, T);
  H[0] = eps_p;
  H[1] = sigma_y;
  H[19] = sigma_y;
  H[2] = dmg;
  H[3] = dmg2;
  for (int i = 0; i < 6; ++i) alpha[i] = alpha_new[i];
}
