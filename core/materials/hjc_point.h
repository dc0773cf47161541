// The point update of MAT_HJC_CONCRETE shared by the host model
// (hjc_concrete.cpp) and the device kernel of the GPU layer: S total strain,
// D strain increment, T stress (in/out), fl the element's failure count
// (raised when the point fails with failure option 1), H history (5
// values), M the material's 100 parameters (27, 28 derived by the
// initialiser); s2 takes the larger of itself and the point's tangent bulk
// modulus; load_curve(k, x) is the value of the pressure curve k.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

// Advances one concrete point through a strain step, with pressure and compaction positive in
// compression. The pressure comes first, from the total volumetric strain and the stored plastic
// compaction mu_p, and any plastic volume change dmu feeds damage. The elastic shear trial is then
// scaled back, first to the absolute cap and then to the strength, which depends on that pressure,
// the strain rate and the damage. Both returns add damage, and the history is stored before a
// failed point is emptied.
template <class Curve>
QGPU_HD inline void hjc_concrete_point(const double* S, const double* D, double* T, std::int32_t& fl, double* H,
                                       const double* M, double& s2, const MaterialStepValues& step,
                                       const Curve& load_curve) {
  using geo_point::larger;
  using geo_point::rounded;
  using geo_point::smaller;
  const double G = M[mat_slot::shear_modulus - 1];
  const double A = M[7 - 1], B = M[8 - 1], n = M[9 - 1], C = M[10 - 1], fc = M[11 - 1];
  const double tension = M[12 - 1], eps0 = M[13 - 1], efmin = M[14 - 1], sfmax = M[15 - 1];
  const double p_c = M[16 - 1], mu_c = M[17 - 1], p_l = M[18 - 1], mu_l = M[19 - 1];
  const double D1 = M[20 - 1], D2 = M[21 - 1], K1 = M[22 - 1], K2 = M[23 - 1], K3 = M[24 - 1];
  const int erode = rounded(M[25 - 1]);
  const int curve = rounded(M[26 - 1]);
  const double K_l = M[27 - 1], mu_pl = M[28 - 1];
  const double K_e = p_c / mu_c;

  double damage = H[1], mu_p = H[2], damage_t = H[3];
  const double p_old = -(T[0] + T[1] + T[2]) / 3.0;
  double s[6];
  for (int i = 0; i < 3; ++i) s[i] = T[i] + p_old;
  for (int i = 3; i < 6; ++i) s[i] = T[i];
  const double mu = 1.0 - static_cast<double>(std::exp(static_cast<float>(S[0] + S[1] + S[2])));
  const double p_t = -tension * (1.0 - damage);

  // Tensile flow lowers mu_p and can take it below zero; the clamp then keeps the unloading
  // stiffness at K_e.
  const double xi = larger(0.0, mu_p / mu_l);
  double K_u = K_e * (1.0 - xi) + K1 * xi;
  if (mu > mu_c && K_u < K_l) {
    mu_p += p_old / K_u - p_old / K_l;
    K_u = K_l;
  }
  double P, tangent, dmu = 0.0;
  bool in_tension = false;
  if (xi < 1.0) {
    P = (mu - mu_p) * K_u;
    // The crushing pressure runs from p_c at xi = 0 to p_l at xi = 1; a curve replaces that line
    // but is never taken below p_c.
    const double P_c = curve == 0 ? (1.0 - xi) * p_c + xi * p_l : larger(p_c, load_curve(curve, mu));
    if (P > P_c) {
      dmu = (P - P_c) / K_u;
      const double r = P_c - K_e * mu;
      P = P_c;
      const double a = (K1 - K_e) * mu_l;
      if (r >= 0.0 || a == 0.0) {
        mu_p += dmu;
      } else {
        // Solves (mu - mu_p) * K_u(mu_p) = P_c for x = mu_p / mu_l, because the unloading
        // stiffness itself changes with mu_p. With K_e = 1, K1 = 2, mu_l = 1, mu = 1 and P_c =
        // 0.5, bq = 0 and r / a = -0.5, so x = 0.707, and 0.293 * 1.707 = 0.5 as required.
        const double bq = (K_e * (mu + mu_l) - K1 * mu) / a;
        mu_p = (std::sqrt(larger(0.0, bq * bq / 4.0 - r / a)) - bq / 2.0) * mu_l;
      }
    } else if (P < p_t) {
      dmu = (p_t - P) / K_e;
      mu_p -= dmu;
      P = p_t;
      in_tension = true;
    }
    tangent = K_u;
  } else {
    const double m = mu - mu_l;
    if (curve == 0 || mu < mu_pl) {
      P = K1 * m + K2 * m * m + K3 * m * m * m;
      tangent = K1 + 2.0 * K2 * m + 3.0 * K3 * m * m;
    } else {
      P = load_curve(curve, mu);
      tangent = (load_curve(curve, mu + 0.001) - P) / 0.001;
    }
    if (P < p_t) in_tension = true;
    P = larger(p_t, P);
  }
  s2 = larger(s2, tangent);

  double de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  double q = von_mises_deviator(s);
  double dq = q / (3.0 * G);
  const double rate = material_point::equivalent_strain_rate(de, step.dt) / eps0;
  // The floor of 1 keeps the logarithm from going negative, so rates below eps0 leave R at 1 and
  // do not weaken the point.
  const double R = 1.0 + C * static_cast<double>(std::log(static_cast<float>(larger(1.0, rate))));

  const double p_star = P / fc;
  // In tension the cohesive part falls linearly to zero at P = -T: with T = 4 and P = -1 it is
  // 0.75 * A * R.
  const double c = p_star > 0.0 ? A * R : (P / tension + 1.0) * A * R;
  const double h = p_star > 0.0 ? B * R * std::pow(p_star, n) : 0.0;
  double sigma_star = (1.0 - damage) * c + h;
  // The floor keeps the base of the power positive when P reaches the full tensile limit, where
  // the sum is zero.
  const double eps_f = larger(efmin, D1 * std::pow(larger(1.0e-20, tension / fc + p_star), D2));
  // Damage increment of a strain; without a strain to fracture any growth
  // completes it.
  auto grown = [eps_f](double d, double increment) {
    return eps_f > 0.0 ? smaller(1.0, d + increment / eps_f) : 1.0;
  };

  if (dmu > 0.0) {
    // With option 2 or above, tensile flow gathers in damage_t, which does not enter the strength
    // here; otherwise it joins the main damage and the strength must be formed again.
    if (erode < 2 || !in_tension) {
      damage = grown(damage, dmu);
      sigma_star = (1.0 - damage) * c + h;
    } else if (damage < 1.0) {
      damage_t = grown(damage_t, dmu);
    }
  }
  double dep = 0.0;
  const double cap = sfmax * fc;
  if (q > cap) {
    const double g = cap / q;
    dep = (1.0 - g) * dq;
    for (double& x : s) x *= g;
    q *= g;
    // dq shrinks with q so that the second return counts only the strain still left.
    dq *= g;
    damage = grown(damage, dep);
  }
  if (q > fc * sigma_star) {
    // In compression this solves for the damage increment and the lowered strength together: with
    // 3 G eps_f = 100, A fc R = 20 and an excess of 8, it is 8 / 80 = 0.1, and the drop 8 + 2 = 10
    // matches 100 * 0.1. If the denominator is not positive, damage completes at once.
    const double denominator = 3.0 * G * eps_f - A * fc * R;
    damage = denominator > 0.0 ? smaller(1.0, damage + (q - fc * sigma_star) / denominator) : 1.0;
    const double g = fc * ((1.0 - damage) * c + h) / q;
    for (double& x : s) x *= g;
    dep += dq * (1.0 - g);
  }

  for (int i = 0; i < 3; ++i) T[i] = s[i] - P;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[0] += dep;
  H[1] = damage;
  H[2] = mu_p;
  H[3] = damage_t;
  H[4] = mu;
  // Stored damage never decreases, so with option 1 a failed point raises fl and clears its stress
  // on each later call too.
  if (damage >= 1.0 && erode == 1) {
    ++fl;
    for (int i = 0; i < 6; ++i) T[i] = 0.0;
  }
}
