// MAT_JH_CERAMIC, Johnson-Holmquist ceramic: cubic pressure-compression law
// with bulking pressure from damage, normalised intact and fractured
// strengths with a rate factor, damage from plastic strain and an optional
// exponential filter of the equivalent stress.
//
// Parameters: 7 A; 8 B; 9 C; 10 M; 11 N; 12 eps0; 13 T; 16 P_HEL; 17 beta;
// 18 D1; 19 D2; 20-22 K1-K3; 23 failure option; 24 filter rate; 25
// sigma_HEL; 43 G. History: 1 eps_p, 2 bulking pressure, 3 filtered
// equivalent stress, 4 D, 5 V0 / V.
#include <algorithm>
#include <cmath>

#include "core/materials/geo_models.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

void update_mat_jh_ceramic(const double* D, double* T, std::int32_t& fl, double* H, const double* M, double V,
                           double V0, double& s2, const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus);
  const double A = parm(M, 7), B = parm(M, 8), C = parm(M, 9), m = parm(M, 10), n = parm(M, 11);
  const double eps0 = parm(M, 12), tension = parm(M, 13), p_hel = parm(M, 16), beta = parm(M, 17);
  const double D1 = parm(M, 18), D2 = parm(M, 19), K1 = parm(M, 20), K2 = parm(M, 21), K3 = parm(M, 22);
  const int erode = round_int(parm(M, 23));
  const double b = parm(M, 24), sigma_hel = parm(M, 25);
  const double dt = step.dt;

  const double mu = V0 / V - 1.0;
  double s[6];
  material_point::stress_deviator(T, s);
  double P;
  if (mu > 0.0) {
    P = K1 * mu + K2 * mu * mu + K3 * mu * mu * mu;
    s2 = std::max(s2, (K1 + 2.0 * K2 * mu + 3.0 * K3 * mu * mu) * std::exp(mu));
  } else {
    P = K1 * mu;
    s2 = std::max(s2, K1);
  }
  double de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  const double q = von_mises_deviator(s);
  double q_f = q;
  if (b != 0.0) {
    const double z = std::exp(-b * dt);
    q_f = z * H[2] + (1.0 - z) * q;
  }
  const double rate = material_point::equivalent_strain_rate(de, dt) / eps0;
  const double R = 1.0 + C * std::log(std::max(1.0, rate));

  double dP = H[1], damage = H[3];
  const double p_star = (P + dP) / p_hel;
  const double h = std::max(0.0, tension / p_hel + p_star);
  const double sigma_i = sigma_hel * A * std::pow(h, n) * R;
  const double sigma_f = erode < 2 ? sigma_hel * B * std::pow(std::max(0.0, p_star), m) * R : sigma_i;
  const double eps_f = D2 != 0.0 ? D1 * std::pow(h, D2) : D1;
  const double df = sigma_f - sigma_i;
  const double sigma = sigma_i + damage * df;

  if (q_f > sigma && q > sigma) {
    double a;
    if (damage < 1.0) {
      const double numerator = 3.0 * G * eps_f * sigma + q * df;
      if (numerator > 0.0) {
        a = numerator / (3.0 * G * eps_f * q + q * df);
      } else {
        a = sigma > 0.0 ? sigma_f / sigma : 0.0;
      }
    } else {
      a = sigma / q;
    }
    for (double& c : s) c *= a;
    const double dep = q * (1.0 - a) / (3.0 * G);
    // No strain to failure left (h = 0): the first plastic step fails it.
    damage = eps_f > 0.0 ? std::min(1.0, damage + dep / eps_f) : 1.0;
    H[0] += dep;
    if (mu > 0.0) {
      const double sigma_new = sigma_i + damage * df;
      const double base = dP + K1 * mu;
      const double radicand = base * base + 2.0 * beta * K1 * (sigma * sigma - sigma_new * sigma_new) / (6.0 * G);
      dP = std::sqrt(std::max(0.0, radicand)) - K1 * mu;
    }
    H[1] = dP;
    H[3] = damage;
  }
  H[4] = mu + 1.0;
  H[2] = q_f;

  double p_total = P + dP;
  if (erode < 2 && damage == 1.0) p_total = std::max(0.0, p_total);
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p_total;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  if (erode == 1 && damage == 1.0) fl = 1;
}

void init_mat_jh_ceramic(double* M, double* H) {
  if (M[12 - 1] == 0.0) M[12 - 1] = 1.0;
  if (M[18 - 1] == 0.0) M[18 - 1] = 1.0e-10;
  if (H[4] == 0.0) H[4] = 1.0;
}
