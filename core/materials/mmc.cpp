// MAT_MMC: pressure-dependent strength rising linearly with pressure and
// bending over smoothly towards a cap, power-law rate hardening, damage
// scaling the strength down to a residual fraction, a tension cut-off on the
// largest principal deviatoric stress, dilatancy and a viscous stress from a
// filtered strain rate. The model never fails a point.
//
// Parameters: 1 rho; 2 E; 7 sig_c; 8 sig_x; 9 pressure_x; 10 cap; 11 alpha;
// 12 epsp_f; 13 tension cut-off factor; 15 K; 16 beta; 17 epsv_max; 18 c;
// 19 eps0; 20 psi; 21 d; 22 d_dec; 23-26 c1-c4 (initialiser); 43 G.
// History: 1 eps_p; 2 dilatancy strain; 4 compression damage; 5 tension
// damage; 6 damage; 7-12 filtered strain rate.
#include <algorithm>
#include <cmath>

#include "core/materials/geo_models.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;

void update_mat_mmc(const double* S, const double* Dinc, double* T, double* H, const double* M, double& s2,
                    double& s4, const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus);
  const double sig_c = parm(M, 7), pressure_x = parm(M, 9), cap = parm(M, 10), alpha = parm(M, 11);
  const double epsp_f = std::max(parm(M, 12), 1.0e-12), cut = parm(M, 13), K = parm(M, 15);
  const double beta = parm(M, 16), epsv_max = parm(M, 17), c = parm(M, 18), eps0 = parm(M, 19);
  const double psi = parm(M, 20), visc = parm(M, 21), decay_time = parm(M, 22);
  const double c1 = parm(M, 23), c2 = parm(M, 24), c3 = parm(M, 25), c4 = parm(M, 26);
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
  if (D == 1.0) p = std::max(0.0, p);

  // 4.-6. Rate factor and strength.
  double J = 1.0;
  if (c > 0.0 && eps0 > 0.0 && dt > 0.0) J = std::pow(material_point::equivalent_strain_rate(de, dt) / eps0 + 1.0, c);
  const double b = -(1.0 - D) * (c2 / c1) * (psi * (J - 1.0) + 1.0);
  const double p_0 = c2 / c1 + b;
  const double p_1 = std::max(sig_c / 3.0, pressure_x) + p_0;
  double p_e = K * H[1] + p;
  const double F = (alpha - 1.0) * D + 1.0;
  const double cap_d = cap * J * F;
  double L = p_1 > p_e ? std::max(0.0, J * c1 * F * (p_e - b)) : cap_d * (1.0 - std::exp(-c3 * (p_e - p_0) + c4));

  // 7. Tension cut-off on the largest principal deviatoric stress.
  if (cut > 0.0) {
    double lam[3];
    eigval_3x3_symm(s, lam);
    const double P1 = std::max({lam[0], lam[1], lam[2]});
    const double sigma_p = std::sqrt(1.5 * (lam[0] * lam[0] + lam[1] * lam[1] + lam[2] * lam[2]));
    const double u = (2.0 - std::min(1.0, cut) * (1.0 - D)) / 3.0 * L;
    if (P1 > u) L = std::min(L, u / P1 * sigma_p);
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
        Q = std::sqrt(std::max(0.0, Q * Q + (sigma_e * sigma_e - L * L) * K / Sd)) - Q;
        const double denominator = ms * (N - ms * Q);
        const double v = denominator != 0.0 ? std::min(beta, Q / denominator) : beta;
        h = std::max(0.0, v) * ms * (N - ms * Q);
      } else {
        h = beta * N * ms / (beta * ms * ms + 1.0);
      }
      if (!std::isfinite(h)) h = 0.0;
      N -= ms * h;
    }
    const double scale = 1.0 - N / sigma_e;
    for (double& x : s) x *= scale;
    const double dp = N / (3.0 * G);
    if (H[3] < 1.0) {
      const double increment = dp / epsp_f;
      if (p_e > 0.0) {
        H[3] = std::min(1.0, H[3] + increment);
      } else {
        H[4] = std::min(1.0, H[4] + increment);
      }
    }
    H[5] = std::max(H[3], H[4]);
    H[1] = std::min(epsv_max, H[1] + h / K);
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

void init_mat_mmc(double* M, double& stiff_visc) {
  const double sig_c = M[7 - 1], sig_x = M[8 - 1], pressure_x = M[9 - 1];
  const double s = (sig_c - sig_x) / (sig_c / 3.0 - pressure_x);
  const double p_t = std::max(sig_c / 3.0, pressure_x);
  if (M[10 - 1] <= std::max(sig_c, sig_x)) M[10 - 1] = 1.0e15;
  const double cap = M[10 - 1];
  const double c2 = sig_c * (1.0 - s / 3.0);
  const double c3 = s / (cap - s * p_t - c2);
  M[23 - 1] = s;
  M[24 - 1] = c2;
  M[25 - 1] = c3;
  M[26 - 1] = std::log(s / (cap * c3)) + p_t * c3;
  stiff_visc = M[21 - 1] / std::sqrt(2.0 * M[2 - 1] * M[1 - 1]);
}
