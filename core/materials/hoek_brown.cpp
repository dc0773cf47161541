// MAT_HOEK_BROWN: hypoelastic rock mass with the generalised Hoek-Brown
// criterion in principal stresses, a non-associated return with a
// pressure-dependent dilation angle and an accumulated plastic strain.
//
// Parameters: 7 sig_ci; 8 m_i; 9 GSI; 10 D; 11 psi_max (degrees); 12
// sig_psi; 31 m_b, 32 s, 33 a, 34 s sig_ci / m_b (initialiser); 43 G; 44 K.
// History: 1 plastic strain; 2 mean stress / K minus the volumetric strain.
#include <algorithm>
#include <cmath>

#include "core/extensions/user_helpers.h"
#include "core/materials/geo_models.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;

void update_mat_hoek_brown(const double* S, const double* D, double* T, double* H, const double* M) {
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double sig_ci = parm(M, 7), psi_max = parm(M, 11), sig_psi = parm(M, 12);
  const double m_b = parm(M, 31), s_hb = parm(M, 32), a_hb = parm(M, 33), tension_scale = parm(M, 34);

  const double de_v = D[0] + D[1] + D[2];
  double de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 3; ++i) T[i] += K * de_v;
  for (int i = 0; i < 6; ++i) T[i] += 2.0 * G * de[i];

  double lam[3], v[9];
  eigval_3x3_symm(T, lam);
  // Compression positive: s1 >= s2 >= s3 (lam is largest, smallest, middle).
  const double s1 = -lam[1], s2 = -lam[2], s3 = -lam[0];
  auto criterion = [&](double minor) {
    return sig_ci * std::pow(std::max(1.0e-6, m_b * minor / sig_ci + s_hb), a_hb);
  };
  const double F = criterion(s3);
  const double d = s1 - s3;
  if (!(d > F)) {
    H[1] = (T[0] + T[1] + T[2]) / 3.0 / K - (S[0] + S[1] + S[2]);
    return;
  }
  eigvec_3x3_symm(T, lam, v);

  double psi;
  if (s3 > sig_psi) {
    psi = 0.0;
  } else if (s3 > 0.0) {
    psi = psi_max * (sig_psi - s3) / sig_psi;
  } else {
    psi = std::min(90.0, psi_max - (90.0 - psi_max) * s3 / tension_scale);
  }
  const double sp = std::sin(0.017453 * psi);
  const double k = sp < 1.0 ? (1.0 + sp) / (1.0 - sp) : 1.0e20;

  // Return: the plastic principal strains p1 = d g / ((1 + k) 2G) and
  // p3 = -k p1 take the share g of the trial difference d = s1 - s3 away
  // (n1 - n3 = d (1 - g)). The bisection runs on g in [0, 1], which always
  // brackets the root (N > 0 at g = 0, N = -1 at g = 1), from the share
  // that keeps the fraction f = F / d, at most 1. On the kept fraction
  // f = 1 - g / (1 + k) itself, a dilation angle near 90 degrees (k up to
  // 1e20, reached in tension) would put the root closer to f = 1 than 40
  // halvings resolve, and the point would stay off its criterion.
  double lower = 0.0, upper = 1.0, g = std::min(1.0, (1.0 - F / d) * (1.0 + k));
  double n1 = s1, n2 = s2, n3 = s3;
  for (int pass = 0; pass < 40; ++pass) {
    const double p1 = d * g / ((1.0 + k) * 2.0 * G);
    const double p3 = -k * p1;
    const double r = (p1 + p3) / 3.0;
    // The pressure follows the plastic volumetric strain p1 + p3 = 3 r.
    const double dp = 3.0 * K * r;
    n3 = s3 - dp - (p3 - r) * 2.0 * G;
    n1 = s1 - dp - (p1 - r) * 2.0 * G;
    n2 = std::clamp(s2 - dp + r * 2.0 * G, n3, std::max(n3, n1));
    const double F1 = criterion(n3);
    const double N = (n1 - n3 - F1) / F1;
    if (std::fabs(N) <= 0.001) break;
    if (N > 0.0) {
      lower = g;
    } else {
      upper = g;
    }
    g = 0.5 * (lower + upper);
  }

  double trial_dev[6];
  material_point::stress_deviator(T, trial_dev);
  const double q_trial = von_mises_deviator(trial_dev);
  // New stress: principal values -n3, -n1, -n2 on the directions of lam.
  const double values[3] = {-n3, -n1, -n2};
  yield_detail::rebuild(values, v, T);
  const double q_new = std::sqrt(0.5 * ((n1 - n2) * (n1 - n2) + (n2 - n3) * (n2 - n3) + (n3 - n1) * (n3 - n1)));
  H[0] += (q_trial - q_new) / (3.0 * G);
  H[1] = (T[0] + T[1] + T[2]) / 3.0 / K - (S[0] + S[1] + S[2]);
}

void init_mat_hoek_brown(double* M) {
  const double sig_ci = M[7 - 1], m_i = M[8 - 1], gsi = M[9 - 1], dist = M[10 - 1];
  const double m_b = m_i * std::exp((gsi - 100.0) / (28.0 - 14.0 * dist));
  const double s = std::exp((gsi - 100.0) / (9.0 - 3.0 * dist));
  M[31 - 1] = m_b;
  M[32 - 1] = s;
  M[33 - 1] = 0.5 + (std::exp(-gsi / 15.0) - 0.0012726338013398079) / 6.0;
  M[34 - 1] = s * sig_ci / m_b;
}
