// The point update of MAT_CONCRETE and MAT_CONCRETE_2018 shared by the host
// models (concrete.cpp) and the device kernels of the GPU layer: S total
// strain, Dinc strain increment, T stress (in/out), H history (19 values),
// M the material's 100 parameters; s2 takes the larger of itself and the
// point's bulk modulus, s4 the decay factor of the rate filter (from the
// second step of the run on).
#pragma once

#include <cmath>

#include "core/materials/geo_point.h"
#include "core/materials/material_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/database/host_device.h"

struct ConcreteRates {
  bool power_law;  // MAT_CONCRETE_2018
  double shear;    // r_s, or r
  double exponent;  // k of the 2018 form
  int shear_passes;
  int cap_passes;
  // Rate term of the shear strength at the plastic strain rate x (w the damage).
  QGPU_HD double shear_term(double w, double x) const {
    return power_law ? (1.0 - w) * shear * std::pow(geo_point::larger(0.0, x), exponent) : shear * (1.0 - w) * x;
  }
};

// Crush pressure at the compaction ratio d (integer exponent n, or linear).
QGPU_HD inline double concrete_crush_pressure(double p0, double pL, double d, int n) {
  if (n == 0) return (1.0 - d) * p0 + d * pL;
  double power = 1.0;
  const int count = n < 0 ? -n : n;
  for (int i = 0; i < count; ++i) power *= d;
  if (n < 0) power = power != 0.0 ? 1.0 / power : 0.0;
  return p0 + (pL - p0) * power;
}

QGPU_HD inline void concrete_point(const double* S, const double* Dinc, double* T, double* H, const double* M,
                                   double& s2, double& s4, const MaterialStepValues& step,
                                   const ConcreteRates& rates) {
  using geo_point::larger;
  using geo_point::smaller;
  using geo_point::rounded;
  const double rho = M[1 - 1], G = M[mat_slot::shear_modulus - 1];
  const double K0 = M[7 - 1], KL = M[8 - 1], p0 = M[9 - 1], pL = M[10 - 1], eps_L = M[11 - 1];
  const int n = rounded(M[12 - 1]);
  const double rp = M[16 - 1], epsf_t = M[17 - 1], epsf_c = M[18 - 1], visc = M[19 - 1];
  const double decay_time = M[20 - 1], xi = M[21 - 1], bfac = M[22 - 1], ps = M[31 - 1],
               eta = M[32 - 1];
  const double dt = step.dt;
  const bool has_step = dt > 1.0e-20;
  double* filtered = H + 12;

  // 1. Viscous stress and bulk viscosity of the last step out.
  for (int i = 0; i < 6; ++i) T[i] -= visc * filtered[i];
  const double de_v = Dinc[0] + Dinc[1] + Dinc[2];
  double q_bulk = 0.0;
  if (has_step) {
    for (int i = 0; i < 3; ++i) T[i] += H[10];
    const double rate = de_v / dt;
    if (rate < 0.0) {
      const double L = H[11];
      q_bulk = rho * L * std::fabs(rate) * (0.06 * std::sqrt(K0 / rho) + 1.5 * L * std::fabs(rate));
    }
  }

  // 2. Compaction state.
  double eps_c = H[1];
  const double d_c = smaller(1.0, eps_c / eps_L);
  const double K = K0 * (1.0 - d_c) + KL * d_c;
  s2 = larger(s2, K);
  const double p_c = concrete_crush_pressure(p0, pL, d_c, n);

  // 3. Elastic deviatoric predictor and its principal values.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(Dinc, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  double lam[3];
  eigval_3x3_symm(s, lam);
  const double sum_sq = lam[0] * lam[0] + lam[1] * lam[1] + lam[2] * lam[2];
  const double sigma_e = std::sqrt(1.5 * sum_sq);

  // 4. Lode factor.
  double w = H[3];
  double m = 1.0;
  if (w < 1.0) {
    const double J2 = larger(sum_sq, 1.0e-20) / 2.0;
    const double cos3t =
        geo_point::clamped(2.598076211353316 * lam[0] * lam[1] * lam[2] / std::pow(J2, 1.5), -1.0, 1.0);
    m = w + (1.0 - w) / std::cos(std::acos(cos3t) / 3.0);
  }

  // 5. Pressure, cap start and static strength.
  const double eps_v = S[0] + S[1] + S[2];
  double eps_pv = H[4];
  double p = K * (-eps_v - eps_pv);
  const double p_cap = xi * p_c;
  const double L_c = smaller(1.0, p / p_cap);
  const double epsf = p > 0.0 ? epsf_t + (epsf_c - epsf_t) * p / p_c : epsf_t;
  const double sigma_0 = larger(0.0, (smaller(p, p_cap) - ps * (1.0 - w) * (1.0 - H[5])) * eta * m);
  double damage_t = H[2];
  double strength = sigma_0;
  double scale = 1.0;

  if (L_c < 1.0 || d_c == 1.0) {
    // 6. Shear branch: the rate-hardened strength and plastic strain rate.
    if (sigma_e > sigma_0) {
      double P = (sigma_e - sigma_0) / (3.0 * G * dt), R = 0.0, Srate = 0.0, Q = 0.0, d = sigma_0;
      for (int pass = 1; pass <= rates.shear_passes; ++pass) {
        d = sigma_0 + Q;
        double U = smaller(P, Srate);
        double Z;
        if (sigma_e < d) {
          Srate = 0.9 * R + 0.1 * U;
          Q = rates.shear_term(w, Srate);
          Z = 1.0;
        } else {
          const double V = (sigma_e - d) / (3.0 * G * dt);
          if (Srate < V) {
            P = smaller(P, V);
            R = larger(R, Srate);
          }
          if (Srate > V) {
            P = U;
            R = larger(R, V);
          }
          Srate = (P + R) / 2.0;
          Z = std::fabs((rates.shear_term(w, larger(smaller(V, P), R)) + d) / (Q + d) - 1.0);
          Q = rates.shear_term(w, Srate);
          U = P;
        }
        if (Z <= 1.0e-4) break;
        P = U;
      }
      const double sigma_d = d;
      double g;
      if (p > 0.0) {
        g = sigma_d == 0.0 ? 0.0 : smaller(1.0, sigma_e / (eta * p));
      } else {
        g = eps_pv <= H[8] ? 0.0 : 1.0;
      }
      const double beta = bfac * (1.0 - larger(0.0, L_c)) * g;
      const double de_p = (sigma_e - sigma_d) / (K * eta * beta + 3.0 * G);
      scale = larger(0.0, 1.0 - 3.0 * G * de_p / sigma_e);
      const double dv = -eta * beta * de_p;
      p -= K * dv;
      H[0] += de_p;
      if (w < 1.0 && (!rates.power_law || p <= 0.0)) {
        if (epsf > 0.0) {
          damage_t += de_p / epsf;
        } else if (de_p > 0.0) {
          damage_t = 2.0;
        }
      }
      if (p > 0.0) w += de_p / epsf_c;
      eps_pv = smaller(eps_pv + dv, eps_L);
      H[6] = Srate;
      strength = sigma_d;
    }
  } else {
    // 7. Cap branch: a bisection on the return ratio R, which scales the
    // deviator and the pressure's distance from the cap start alike; the
    // compaction W of a ratio hardens the crush pressure, and the returned
    // state is tested against the hardened cap.
    const double a_cap = larger(1.0e-10, (1.0 - xi) * p_c);
    const double f_cap = std::pow(sigma_e / larger(1.0e-10, sigma_0), 2) + std::pow((p - p_cap) / a_cap, 2);
    if (f_cap > 1.0) {
      double lower = 1.0 / std::sqrt(f_cap), upper = 1.0, R = lower;
      double W = 0.0, hardened = sigma_0;
      for (int pass = 1; pass <= rates.cap_passes; ++pass) {
        W = (1.0 - R) * (p - p_cap) / K;
        double d_new = d_c + W / eps_L;
        if (d_new > 1.0) {
          W = (1.0 - d_c) * eps_L;
          d_new = 1.0;
        }
        const double dp_c = concrete_crush_pressure(p0, pL, d_new, n) - p_c;
        const double dev_rate = (sigma_e - R * sigma_e) / (3.0 * G * dt);
        const double vol_rate = W / dt;
        const double compaction_rate =
            rates.power_law ? rates.shear * std::pow(larger(0.0, vol_rate), rates.exponent) : rp * vol_rate * (1.0 - w);
        hardened = rates.shear_term(w, dev_rate) + sigma_0 + (compaction_rate + dp_c) * eta * m;
        // The cap of the hardened crush pressure: its start and its extent
        // both follow the crush pressure.
        const double p_c_hard = p_c + dp_c + compaction_rate;
        const double a_hard = larger(1.0e-10, (1.0 - xi) * p_c_hard);
        const double f = std::pow(R * sigma_e / larger(1.0e-10, hardened), 2) +
                         std::pow((p - K * W - xi * p_c_hard) / a_hard, 2);
        if (std::fabs(f - 1.0) <= 0.001) break;
        if (f < 1.0) {
          lower = R;
        } else {
          upper = R;
        }
        R = 0.5 * (lower + upper);
      }
      eps_c += W;
      p -= K * W;
      const double d_after = smaller(1.0, eps_c / eps_L);
      eps_pv = -eps_v - p / (K0 * (1.0 - d_after) + KL * d_after);
      w += W / epsf_c;
      scale = R;
      const double dep = (1.0 - R) * sigma_e / (3.0 * G);
      H[0] += dep;
      w += dep / epsf_c;
      strength = hardened;
    }
  }

  // 8.-9. Tension cut-off of the fully damaged material; the new stress.
  if (w >= 1.0) p = larger(p, ps);
  for (int i = 0; i < 6; ++i) s[i] *= scale;
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  if (has_step) {
    for (int i = 0; i < 3; ++i) T[i] -= q_bulk;
    H[10] = q_bulk;
  }

  // 10. Strain-rate filter and viscous stress.
  if (step.time != 0.0) {
    const double f = decay_time != 0.0 ? std::exp(-dt / decay_time) : 0.0;
    s4 = f;
    for (int i = 0; i < 6; ++i) {
      const double rate = (i < 3 ? Dinc[i] : 0.5 * Dinc[i]) / dt;
      filtered[i] = f * filtered[i] + (1.0 - f) * rate;
    }
  }
  for (int i = 0; i < 6; ++i) T[i] += visc * filtered[i];

  // 11. History.
  H[1] = eps_c;
  H[4] = eps_pv;
  H[2] = smaller(2.0, damage_t);
  H[3] = smaller(1.0, w);
  H[7] = larger(H[2], H[3]);
  H[8] = larger(H[8], eps_pv);
  H[9] = H[0] + H[1];
  H[18] = strength;
}

// The rate terms and pass limits of the two forms.
QGPU_HD inline ConcreteRates concrete_rates(const double* M, bool form_2018) {
  return form_2018 ? ConcreteRates{true, M[15 - 1], M[16 - 1], 100, 100} : ConcreteRates{false, M[15 - 1], 1.0, 30, 20};
}
