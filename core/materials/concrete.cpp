// MAT_CONCRETE and MAT_CONCRETE_2018: concrete with a compaction equation of
// state, a Lode-dependent linear shear strength reduced by damage, an
// elliptic compaction cap, rate hardening of shear and compaction, a viscous
// stress from a filtered strain rate and a bulk viscosity in compression.
// The 2018 variant has power-law rate terms, grows tension damage only at
// non-positive pressure and iterates longer.
//
// Parameters: 1 rho; 7 K_0; 8 K_L; 9 p_0; 10 p_L; 11 eps_L; 12 n; 13 f_t;
// 14 f_c; 15 r_s (r); 16 r_p (k); 17 epsf_t; 18 epsf_c; 19 c; 20 G_I (filter
// decay time); 21 xi; 22 bfac; 31 p_s; 32 eta; 43 G.
// History: 1 deviatoric plastic strain; 2 compacted volumetric strain eps_c;
// 3 tension damage (at most 2); 4 damage w (at most 1); 5 plastic volumetric
// strain eps_pv; 6 factor of the tension cut-off term (read only); 7 plastic
// strain rate; 8 max(3, 4); 9 largest eps_pv; 10 1 + 2; 11 bulk viscosity;
// 12 characteristic length; 13-18 filtered strain rate; 19 strength.
#include <algorithm>
#include <cmath>

#include "core/materials/geo_models.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_exports.h"

using material_point::parm;
using material_point::round_int;

namespace {

struct ConcreteRates {
  bool power_law;  // MAT_CONCRETE_2018
  double shear;    // r_s, or r
  double exponent;  // k of the 2018 form
  int shear_passes;
  int cap_passes;
  // Rate term of the shear strength at the plastic strain rate x (w the damage).
  double shear_term(double w, double x) const {
    return power_law ? (1.0 - w) * shear * std::pow(std::max(0.0, x), exponent) : shear * (1.0 - w) * x;
  }
};

// Crush pressure at the compaction ratio d (integer exponent n, or linear).
double crush_pressure(double p0, double pL, double d, int n) {
  if (n == 0) return (1.0 - d) * p0 + d * pL;
  double power = 1.0;
  for (int i = 0; i < std::abs(n); ++i) power *= d;
  if (n < 0) power = power != 0.0 ? 1.0 / power : 0.0;
  return p0 + (pL - p0) * power;
}

void update_concrete(const double* S, const double* Dinc, double* T, double* H, const double* M, double& s2,
                     double& s4, const MaterialStepValues& step, const ConcreteRates& rates) {
  const double rho = parm(M, 1), G = parm(M, mat_slot::shear_modulus);
  const double K0 = parm(M, 7), KL = parm(M, 8), p0 = parm(M, 9), pL = parm(M, 10), eps_L = parm(M, 11);
  const int n = round_int(parm(M, 12));
  const double rp = parm(M, 16), epsf_t = parm(M, 17), epsf_c = parm(M, 18), visc = parm(M, 19);
  const double decay_time = parm(M, 20), xi = parm(M, 21), bfac = parm(M, 22), ps = parm(M, 31),
               eta = parm(M, 32);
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
  const double d_c = std::min(1.0, eps_c / eps_L);
  const double K = K0 * (1.0 - d_c) + KL * d_c;
  s2 = std::max(s2, K);
  const double p_c = crush_pressure(p0, pL, d_c, n);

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
    const double J2 = std::max(sum_sq, 1.0e-20) / 2.0;
    const double cos3t = std::clamp(2.598076211353316 * lam[0] * lam[1] * lam[2] / std::pow(J2, 1.5), -1.0, 1.0);
    m = w + (1.0 - w) / std::cos(std::acos(cos3t) / 3.0);
  }

  // 5. Pressure, cap start and static strength.
  const double eps_v = S[0] + S[1] + S[2];
  double eps_pv = H[4];
  double p = K * (-eps_v - eps_pv);
  const double p_cap = xi * p_c;
  const double L_c = std::min(1.0, p / p_cap);
  const double epsf = p > 0.0 ? epsf_t + (epsf_c - epsf_t) * p / p_c : epsf_t;
  const double sigma_0 = std::max(0.0, (std::min(p, p_cap) - ps * (1.0 - w) * (1.0 - H[5])) * eta * m);
  double damage_t = H[2];
  double strength = sigma_0;
  double scale = 1.0;

  if (L_c < 1.0 || d_c == 1.0) {
    // 6. Shear branch: the rate-hardened strength and plastic strain rate.
    if (sigma_e > sigma_0) {
      double P = (sigma_e - sigma_0) / (3.0 * G * dt), R = 0.0, Srate = 0.0, Q = 0.0, d = sigma_0;
      for (int pass = 1; pass <= rates.shear_passes; ++pass) {
        d = sigma_0 + Q;
        double U = std::min(P, Srate);
        double Z;
        if (sigma_e < d) {
          Srate = 0.9 * R + 0.1 * U;
          Q = rates.shear_term(w, Srate);
          Z = 1.0;
        } else {
          const double V = (sigma_e - d) / (3.0 * G * dt);
          if (Srate < V) {
            P = std::min(P, V);
            R = std::max(R, Srate);
          }
          if (Srate > V) {
            P = U;
            R = std::max(R, V);
          }
          Srate = (P + R) / 2.0;
          Z = std::fabs((rates.shear_term(w, std::max(std::min(V, P), R)) + d) / (Q + d) - 1.0);
          Q = rates.shear_term(w, Srate);
          U = P;
        }
        if (Z <= 1.0e-4) break;
        P = U;
      }
      const double sigma_d = d;
      double g;
      if (p > 0.0) {
        g = sigma_d == 0.0 ? 0.0 : std::min(1.0, sigma_e / (eta * p));
      } else {
        g = eps_pv <= H[8] ? 0.0 : 1.0;
      }
      const double beta = bfac * (1.0 - std::max(0.0, L_c)) * g;
      const double de_p = (sigma_e - sigma_d) / (K * eta * beta + 3.0 * G);
      scale = std::max(0.0, 1.0 - 3.0 * G * de_p / sigma_e);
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
      eps_pv = std::min(eps_pv + dv, eps_L);
      H[6] = Srate;
      strength = sigma_d;
    }
  } else {
    // 7. Cap branch: a bisection on the return ratio R, which scales the
    // deviator and the pressure's distance from the cap start alike; the
    // compaction W of a ratio hardens the crush pressure, and the returned
    // state is tested against the hardened cap.
    const double a_cap = std::max(1.0e-10, (1.0 - xi) * p_c);
    const double f_cap = std::pow(sigma_e / std::max(1.0e-10, sigma_0), 2) + std::pow((p - p_cap) / a_cap, 2);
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
        const double dp_c = crush_pressure(p0, pL, d_new, n) - p_c;
        const double dev_rate = (sigma_e - R * sigma_e) / (3.0 * G * dt);
        const double vol_rate = W / dt;
        const double compaction_rate =
            rates.power_law ? rates.shear * std::pow(std::max(0.0, vol_rate), rates.exponent) : rp * vol_rate * (1.0 - w);
        hardened = rates.shear_term(w, dev_rate) + sigma_0 + (compaction_rate + dp_c) * eta * m;
        // The cap of the hardened crush pressure: its start and its extent
        // both follow the crush pressure.
        const double p_c_hard = p_c + dp_c + compaction_rate;
        const double a_hard = std::max(1.0e-10, (1.0 - xi) * p_c_hard);
        const double f = std::pow(R * sigma_e / std::max(1.0e-10, hardened), 2) +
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
      const double d_after = std::min(1.0, eps_c / eps_L);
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
  if (w >= 1.0) p = std::max(p, ps);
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
  H[2] = std::min(2.0, damage_t);
  H[3] = std::min(1.0, w);
  H[7] = std::max(H[2], H[3]);
  H[8] = std::max(H[8], eps_pv);
  H[9] = H[0] + H[1];
  H[18] = strength;
}

}  // namespace

void update_mat_concrete(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                         double& s4, const MaterialStepValues& step) {
  const ConcreteRates rates{false, parm(M, 15), 1.0, 30, 20};
  update_concrete(S, D, T, H, M, s2, s4, step, rates);
}

void update_mat_concrete_2018(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                              double& s4, const MaterialStepValues& step) {
  const ConcreteRates rates{true, parm(M, 15), parm(M, 16), 100, 100};
  update_concrete(S, D, T, H, M, s2, s4, step, rates);
}

void init_mat_concrete(const double* M, double* H, double& stiff_visc, int element, int point, int type) {
  const double E = parm(M, mat_slot::youngs_modulus), rho = parm(M, mat_slot::density);
  stiff_visc = parm(M, 19) / std::sqrt(2.0 * E * rho);
  H[11] = std::cbrt(ip_volume_(&element, &type, &point));
}
