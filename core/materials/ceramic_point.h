// The point update of MAT_CERAMIC shared by the host model (ceramic.cpp)
// and the device kernel of the GPU layer: S total strain, D strain
// increment, T stress (in/out), H history (6 values), M the material's 100
// parameters; s2 takes the larger of itself and the point's tangent bulk
// modulus. damage_step(dpar, spall, aux, s, seff, p, S, ep, dep, rate)
// advances the spall damage with the damage parameters dpar: the host
// calls the damage routine with the material's criterion, a device kernel
// its compiled-in criterion.
#pragma once

#include <cmath>

#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

template <class Damage>
QGPU_HD inline void ceramic_point(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                                  const Damage& damage_step) {
  using geo_point::larger;
  using geo_point::smaller;
  const double G = M[mat_slot::shear_modulus - 1];
  const double A0 = M[7 - 1], B0 = M[8 - 1], Af = M[9 - 1], Bf = M[10 - 1];
  const double eps_fail = M[11 - 1];
  const double K1 = M[15 - 1], K2 = M[16 - 1], K3 = M[17 - 1];
  const double beta = M[18 - 1], sig0_max = M[20 - 1], sigf_max = M[21 - 1], bulking_limit = M[22 - 1];
  const double d_old = H[3];

  double de[6], s[6];
  material_point::strain_deviator(D, de);
  material_point::stress_deviator(T, s);
  const double mu = std::exp(-(S[0] + S[1] + S[2])) - 1.0;
  double p0;
  if (mu > 0.0) {
    p0 = ((K3 * mu + K2) * mu + K1) * mu;
    s2 = larger(s2, (K1 + 2.0 * K2 * mu + 3.0 * K3 * mu * mu) * std::exp(mu));
  } else {
    p0 = K1 * mu;
    s2 = larger(s2, K1);
  }
  double p = p0 + K1 * H[1];
  if (d_old == 1.0) p = larger(0.0, p);

  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  const double q = von_mises_deviator(s);
  const double f = p >= 0.0 ? (1.0 - d_old) * B0 + d_old * Bf : 0.0;
  const double Y =
      smaller((1.0 - d_old) * A0 + d_old * Af + f * p, (1.0 - d_old) * sig0_max + d_old * sigf_max);

  double ep = H[0], bulking = H[1], damage = d_old, dep = 0.0;
  if (q > Y) {
    double b = f * p > 0.0 ? smaller(beta, K1 * q / (3.0 * G * f * p)) : smaller(beta, 1.0);
    if (bulking >= bulking_limit) b = 0.0;
    double r;
    if (p <= 0.0 || d_old >= 1.0) {
      r = (q - Y) / (1.0 + f * f * b);
    } else {
      const double n = ((Af - A0) + (Bf - B0) * p) * f * b / (K1 * eps_fail) + 1.0 + f * f * b;
      r = (q - Y) / larger(1.0e-20, n);
      r = smaller(r, q - smaller(Af + Bf * p, sigf_max));
    }
    dep = r / (3.0 * G);
    ep += dep;
    const double dbulk = f * b * r / K1;
    bulking += dbulk;
    p += K1 * dbulk;
    const double scale = 1.0 - r / q;
    for (double& c : s) c *= scale;
    damage = smaller(1.0, ep / eps_fail);
  }

  double spall = H[4];
  if (damage != 1.0) {
    // The damage step reads its first parameter as the spall strength
    // reduced by the damage: a copy of the parameters, so the shared
    // material record stays untouched.
    double dpar[9];
    for (int i = 0; i < 9; ++i) dpar[i] = M[mat_slot::damage_parameters - 1 + i];
    dpar[0] = M[12 - 1] * (1.0 - damage);
    double aux = H[2], seff = q, rate = 0.0;
    damage_step(dpar, spall, aux, s, seff, p, S, ep, dep, rate);
    if (!(spall <= 1.0)) spall = 1.0;
  }

  H[0] = ep;
  H[1] = bulking;
  H[3] = damage;
  H[4] = spall;
  H[5] = larger(damage, spall);
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
}
