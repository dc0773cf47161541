// The point update of the Johnson-Cook field material (MAT_JC_FIELD) shared
// by the host model (jc_field.cpp) and the device kernel of the GPU layer:
// every constant comes from the point's 22-slot history (set up per point
// from the field functions), the failure mode of the record position 20 is
// passed in.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/extensions/user_helpers.h"
#include "core/materials/material_point.h"
#include "core/materials/metal_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"

// One point: S total strain, D strain increment, T stress (in/out), nf
// failed-point counter of the element, H history, mode the failure mode
// ("erode"), dt the time step.
QGPU_HD inline void jc_field_point(const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                                   int mode, double dt) {
  const double rho = H[0], G = H[1], K = H[2];
  const double A = H[3], B = H[4], n = H[5], C = H[6], m = H[7], t0 = H[8], tm = H[9], eps0 = H[10];
  const double cp = H[11], kq = H[12], wc0 = H[13], c1 = H[14], c2 = H[15];
  double eps_p = H[16], dmg = H[17], temp = H[18];

  // 1. Deviatoric trial stress and the volumetric part.
  double s[6], d[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, d);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * d[i];
  const double p_v = K * (S[0] + S[1] + S[2]);

  // 2-3. Filtered strain rate, rate and thermal factors.
  const double rate = 0.9 * H[19] + 0.1 * material_point::equivalent_strain_rate(d, dt);
  const double R = (C != 0.0 && rate > eps0) ? 1.0 + C * std::log(rate / eps0) : 1.0;
  double W = 1.0;
  if (m != 0.0) W = 1.0 - std::pow(material_point::clamped((temp - t0) / (tm - t0), 0.0, 0.99), m);

  // 4-5. Yield test and the secant return, heating.
  const double sigma_y = floored_flow_stress((A + B * std::pow(eps_p, n)) * R * W);
  double q = 0.0, dlam = 0.0, dep = 0.0;
  std::int32_t yielding = 0;
  vonmises_1(G, sigma_y, q, s, dlam, yielding);
  if (yielding == 1) {
    const double sigma_y1 = (A + B * std::pow(eps_p + dlam, n)) * R * W;
    vonmises_2(sigma_y, sigma_y1, q, s, dlam, eps_p, dep);
    if (cp != 0.0) temp = material_point::smaller(tm, temp + kq * q * dep / (rho * cp));
  }

  // 6. Work criterion with the largest principal stress.
  double wc = 0.0;
  if (wc0 != 0.0) {
    wc = (c1 != 0.0 && dt > 0.0) ? wc0 * std::pow(1.0 + c1 * dep / dt, c2) : wc0;
    double lam[3];
    eigval_3x3_symm(s, lam);
    dmg += material_point::larger(0.0, lam[0] + p_v) * dep / wc;
  }

  // 7-8. Failure and stress.
  metal_point::fail_by_damage(s, dmg, mode, nf);
  metal_point::stress_from(s, -p_v, T);

  // 9. History.
  H[16] = eps_p;
  H[17] = dmg;
  H[18] = temp;
  H[19] = rate;
  H[20] = wc;
  H[21] = W * (A + B * std::pow(eps_p, n));
}
