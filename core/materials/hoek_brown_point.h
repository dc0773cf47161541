// The point update of MAT_HOEK_BROWN shared by the host model
// (hoek_brown.cpp) and the device kernel of the GPU layer: S total strain,
// D strain increment, T stress (in/out), H history (2 values), M the
// material's 100 parameters (31-34 derived by the initialiser).
#pragma once

#include <cmath>

#include "core/extensions/user_helpers.h"
#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

// The generalised criterion: the largest principal stress difference at
// the minor principal stress `minor` (compression positive).
struct HoekBrownCriterion {
  double sig_ci, m_b, s, a;
  QGPU_HD double operator()(double minor) const {
    return sig_ci * std::pow(geo_point::larger(1.0e-6, m_b * minor / sig_ci + s), a);
  }
};

// Passes of the bisection of the return (it always ends, converged or not).
inline constexpr int kHoekBrownPasses = 40;

QGPU_HD inline void hoek_brown_point(const double* S, const double* D, double* T, double* H, const double* M) {
  using geo_point::larger;
  using geo_point::smaller;
  const double G = M[mat_slot::shear_modulus - 1], K = M[mat_slot::bulk_modulus - 1];
  const double psi_max = M[11 - 1], sig_psi = M[12 - 1];
  const double tension_scale = M[34 - 1];
  const HoekBrownCriterion criterion{M[7 - 1], M[31 - 1], M[32 - 1], M[33 - 1]};

  const double de_v = D[0] + D[1] + D[2];
  double de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 3; ++i) T[i] += K * de_v;
  for (int i = 0; i < 6; ++i) T[i] += 2.0 * G * de[i];

  double lam[3], v[9];
  eigval_3x3_symm(T, lam);
  // Compression positive: s1 >= s2 >= s3 (lam is largest, smallest, middle).
  const double s1 = -lam[1], s2 = -lam[2], s3 = -lam[0];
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
    psi = smaller(90.0, psi_max - (90.0 - psi_max) * s3 / tension_scale);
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
  double lower = 0.0, upper = 1.0, g = smaller(1.0, (1.0 - F / d) * (1.0 + k));
  double n1 = s1, n2 = s2, n3 = s3;
  for (int pass = 0; pass < kHoekBrownPasses; ++pass) {
    const double p1 = d * g / ((1.0 + k) * 2.0 * G);
    const double p3 = -k * p1;
    const double r = (p1 + p3) / 3.0;
    // The pressure follows the plastic volumetric strain p1 + p3 = 3 r.
    const double dp = 3.0 * K * r;
    n3 = s3 - dp - (p3 - r) * 2.0 * G;
    n1 = s1 - dp - (p1 - r) * 2.0 * G;
    n2 = geo_point::clamped(s2 - dp + r * 2.0 * G, n3, larger(n3, n1));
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
