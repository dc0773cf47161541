// The point update of MAT_MMC shared by the host model (mmc.cpp) and the
// device kernel of the GPU layer: S total strain, Dinc strain increment, T
// stress (in/out), H history (13 values), M the material's 100 parameters
// (23-26 derived by the initialiser); s2 takes the bulk modulus, s4 the
// decay factor of the rate filter (from the second step of the run on).
#pragma once

#include <cmath>

#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

QGPU_HD inline void mmc_point(const double* S, const double* Dinc, double* T, double* H, const double* M,
                              double& s2, double& s4, const MaterialStepValues& step) {
  using geo_point::larger;
  using geo_point::smaller;
  const double G = M[mat_slot::shear_modulus - 1];
  const double sig_c = M[7 - 1], pressure_x = M[9 - 1], cap = M[10 - 1], alpha = M[11 - 1];
  const double epsp_f = larger(M[12 - 1], 1.0e-12), cut = M[13 - 1], K = M[15 - 1];
  const double beta = M[16 - 1], epsv_max = M[17 - 1], c = M[18 - 1], eps0 = M[19 - 1];
  const double psi = M[20 - 1], visc = M[21 - 1], decay_time = M[22 - 1];
  const double c1 = M[23 - 1], c2 = M[24 - 1], c3 = M[25 - 1], c4 = M[26 - 1];
  const double dt = step.dt;
  const double D = H[5];
  double* filtered = H + 6;
  s2 = K;

  // 1.-2. Viscous stress out; the deviator with its elastic increment.
  for (int i = 0; i < 6; ++i) T[i] -= visc * filtered[i];
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(Dinc, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  const double sigma_e = von_mises_deviator(s);

  // 3. Pressure from the total strain.
  double p = K * (std::exp(-(S[0] + S[1] + S[2])) - 1.0);
  if (D == 1.0) p = larger(0.0, p);

  // 4.-6. Rate factor and strength.
  double J = 1.0;
  if (c > 0.0 && eps0 > 0.0 && dt > 0.0) J = std::pow(material_point::equivalent_strain_rate(de, dt) / eps0 + 1.0, c);
  const double b = -(1.0 - D) * (c2 / c1) * (psi * (J - 1.0) + 1.0);
  const double p_0 = c2 / c1 + b;
  const double p_1 = larger(sig_c / 3.0, pressure_x) + p_0;
  double p_e = K * H[1] + p;
  const double F = (alpha - 1.0) * D + 1.0;
  const double cap_d = cap * J * F;
  double L = p_1 > p_e ? larger(0.0, J * c1 * F * (p_e - b)) : cap_d * (1.0 - std::exp(-c3 * (p_e - p_0) + c4));

  // 7. Tension cut-off on the largest principal deviatoric stress.
  if (cut > 0.0) {
    double lam[3];
    eigval_3x3_symm(s, lam);
    const double P1 = larger(larger(lam[0], lam[1]), lam[2]);
    const double sigma_p = std::sqrt(1.5 * (lam[0] * lam[0] + lam[1] * lam[1] + lam[2] * lam[2]));
    const double u = (2.0 - smaller(1.0, cut) * (1.0 - D)) / 3.0 * L;
    if (P1 > u) L = smaller(L, u / P1 * sigma_p);
  }

  // 8. Plastic correction with dilatancy.
  if (sigma_e > L) {
    double N = sigma_e - L, h = 0.0;
    const double linear_R = sigma_e / (J * c1 * F) + b;
    const double R = (p_1 > p_e && p_1 > linear_R) ? linear_R : p_0 - (std::log(1.0 - sigma_e / cap_d) - c4) / c3;
    // Dilatancy needs a strength below the cap and a pressure R apart from
    // p_e (the slope of the return divides by their distance).
    if (1.0 - sigma_e / cap_d > 0.0 && L > 0.0 && R != p_e) {
      const double ms = N / (R - p_e);
      if (epsv_max != 0.0 && p_e >= 0.0 && D == 1.0) {
        const double Sd = K * ms * ms + 3.0 * G;
        double Q = (3.0 * G * p_e + K * L * ms) / Sd;
        Q = std::sqrt(larger(0.0, Q * Q + (sigma_e * sigma_e - L * L) * K / Sd)) - Q;
        const double denominator = ms * (N - ms * Q);
        const double v = denominator != 0.0 ? smaller(beta, Q / denominator) : beta;
        h = larger(0.0, v) * ms * (N - ms * Q);
      } else {
        h = beta * N * ms / (beta * ms * ms + 1.0);
      }
      if (!geo_point::finite(h)) h = 0.0;
      N -= ms * h;
    }
    const double scale = 1.0 - N / sigma_e;
    for (double& x : s) x *= scale;
    const double dp = N / (3.0 * G);
    if (H[3] < 1.0) {
      const double increment = dp / epsp_f;
      if (p_e > 0.0) {
        H[3] = smaller(1.0, H[3] + increment);
      } else {
        H[4] = smaller(1.0, H[4] + increment);
      }
    }
    H[5] = larger(H[3], H[4]);
    H[1] = smaller(epsv_max, H[1] + h / K);
    p_e += h;
    H[0] += dp;
  }

  // 9.-11. Pressure, rate filter and viscous stress.
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p_e;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  if (step.time != 0.0) {
    const double f = decay_time > 0.0 ? std::exp(-dt / decay_time) : 0.0;
    s4 = f;
    for (int i = 0; i < 6; ++i) {
      const double rate = (i < 3 ? Dinc[i] : 0.5 * Dinc[i]) / dt;
      filtered[i] = f * filtered[i] + (1.0 - f) * rate;
    }
  } else {
    for (int i = 0; i < 6; ++i) filtered[i] = 0.0;
  }
  for (int i = 0; i < 6; ++i) T[i] += visc * filtered[i];
}
