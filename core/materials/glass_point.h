// The point update of MAT_GLASS shared by the host model (glass.cpp) and
// the device kernel of the GPU layer: S total strain, Dinc strain
// increment, T stress (out), H history (15 values), M the material's 100
// parameters; s4 takes the decay factor of the viscous stress.
#pragma once

#include <cmath>

#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"

inline constexpr double kGlassPi = 3.141592653589793;

// Growth of the failure measure for an overload ratio above 1.
QGPU_HD inline double glass_grown(double measure, double ratio, double dt, double t_c, double a_c) {
  if (t_c != 0.0) return measure + (dt / t_c) * std::pow(ratio, a_c);
  return std::trunc(measure + 1.0);
}

QGPU_HD inline void glass_point(const double* S, const double* Dinc, double* T, double* H, const double* M,
                                double& s4, const MaterialStepValues& step) {
  using geo_point::larger;
  const double G = M[mat_slot::shear_modulus - 1], K = M[mat_slot::bulk_modulus - 1];
  const double c = M[7 - 1], c_dec = M[8 - 1], sig_c = M[9 - 1], K_c = M[10 - 1];
  const double t_c = M[11 - 1], a_c = M[12 - 1];
  const double dt = step.dt;

  const double eps_v = S[0] + S[1] + S[2];
  for (int i = 0; i < 3; ++i) T[i] = 2.0 * G * (S[i] - eps_v / 3.0) + K * eps_v;
  for (int i = 3; i < 6; ++i) T[i] = 2.0 * G * 0.5 * S[i];

  double lam[3];
  eigval_3x3_symm(T, lam);
  const double s_max = larger(larger(lam[0], lam[1]), lam[2]);
  if (s_max > sig_c) H[0] = glass_grown(H[0], s_max / sig_c, dt, t_c, a_c);

  const double a = H[7];
  if (a > 0.0) {
    const double* n = H + 8;
    const double t[3] = {T[0] * n[0] + T[3] * n[1] + T[5] * n[2], T[3] * n[0] + T[1] * n[1] + T[4] * n[2],
                         T[5] * n[0] + T[4] * n[1] + T[2] * n[2]};
    const double normal = t[0] * n[0] + t[1] * n[1] + t[2] * n[2];
    const double K_I = larger(0.0, std::sqrt(kGlassPi * a) * H[11] * normal);
    H[12] = K_I;
    if (K_I > K_c) H[0] = glass_grown(H[0], K_c > 0.0 ? K_I / K_c : 1.0, dt, t_c, a_c);
  }

  if (c > 0.0 && dt > 0.0) {
    const double d = c_dec != 0.0 ? std::exp(-dt / c_dec) : 0.0;
    s4 = d;
    double r[6];
    material_point::strain_deviator(Dinc, r);
    double* v = H + 1;
    for (int i = 0; i < 6; ++i) {
      v[i] = d * v[i] + 2.0 * c * (1.0 - d) * r[i] / dt;
      T[i] += v[i];
    }
  }
}
