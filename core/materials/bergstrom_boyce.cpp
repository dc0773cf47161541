// MAT_BERGSTROM_BOYCE: a rubber-like material. Network A is an eight-chain
// hyperelastic network that softens with the chain stretch; network B is
// either a second eight-chain network relaxing by creep flow (large-strain
// form, when its modulus is given) or a viscous stress of a filtered strain
// rate (small-strain form); the volumetric response is linear in the
// logarithmic volumetric strain; damage grows with the dissipation in
// tension and at full damage leaves only the pressure.
//
// History: 1 softening variable, 2 damage, 3 chain stretch of the last step,
// 5 accumulated viscous strain, 6 stored energy times the point volume, 7-12
// network-B state (elastic logarithmic strain or filtered deviatoric rate).
#include <algorithm>
#include <cmath>

#include "core/materials/soft_models.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr int kRelaxationPasses = 40;

// The network-B stress of the elastic log strains e (principal values)
// relaxed by the fraction a.
double network_b_stress(const double* e, double a, double mu_B, double lam_L, double beta_L) {
  double x[3], c = 0.0;
  for (int i = 0; i < 3; ++i) {
    x[i] = std::exp(2.0 * e[i] * (1.0 - a));
    c += x[i] / 3.0;
  }
  const double norm = std::sqrt((x[0] - c) * (x[0] - c) + (x[1] - c) * (x[1] - c) + (x[2] - c) * (x[2] - c));
  const double sc = std::sqrt(c);
  return std::sqrt(1.5) * mu_B * inverse_langevin(sc / lam_L) / (sc * beta_L) * norm;
}

}  // namespace

double inverse_langevin(double x) {
  const double ax = std::fabs(x);
  if (ax < static_cast<double>(0.8413599729537964f)) {
    return static_cast<double>(1.314460039138794f) * std::tan(static_cast<double>(1.589859962463379f) * x) +
           static_cast<double>(0.912090003490448f) * x;
  }
  if (ax < 1.0) return 1.0 / (std::copysign(1.0, x) - x);
  return 100.0;
}

void update_mat_bergstrom_boyce(const double* S, const double* D, double* T, const double* F, double* H,
                                const double* M, double volume, double& stiff_fac, std::int32_t& nf,
                                const MaterialStepValues& step) {
  const double K = parm(M, mat_slot::bulk_modulus), mu = parm(M, 7), lam_L = parm(M, 8);
  const double beta_L = parm(M, 30), W0 = parm(M, 31);
  const double gamma0 = parm(M, 12), xi = parm(M, 13), Bexp = parm(M, 14), m = parm(M, 18);
  const double b0 = parm(M, 23), b1 = parm(M, 24), b2 = parm(M, 25), mu_B = parm(M, 26);
  const int failure = round_int(parm(M, mat_slot::failure_mode));
  const double dt = step.dt;

  // 1. Pressure term.
  const double ev = S[0] + S[1] + S[2];
  const double sm = K * ev;
  // 2. A fully damaged point keeps only the pressure.
  double damage = H[1];
  if (damage == 1.0 && (failure == 0 || failure == 1)) {
    T[0] = T[1] = T[2] = sm;
    T[3] = T[4] = T[5] = 0.0;
    if (failure == 1) ++nf;
    return;
  }

  // 3. Network A on the isochoric C = F^T F (the co-rotated left tensor).
  double C[6];
  auto col_dot = [F](int i, int j) {
    return F[3 * i] * F[3 * j] + F[3 * i + 1] * F[3 * j + 1] + F[3 * i + 2] * F[3 * j + 2];
  };
  C[0] = col_dot(0, 0);
  C[1] = col_dot(1, 1);
  C[2] = col_dot(2, 2);
  C[3] = col_dot(0, 1);
  C[4] = col_dot(1, 2);
  C[5] = col_dot(2, 0);
  const double J = F[0] * (F[4] * F[8] - F[7] * F[5]) - F[3] * (F[1] * F[8] - F[7] * F[2]) +
                   F[6] * (F[1] * F[5] - F[4] * F[2]);
  const double jf = std::pow(J, -2.0 / 3.0);
  for (double& c : C) c *= jf;
  const double lam2 = (C[0] + C[1] + C[2]) / 3.0;
  const double lam = std::sqrt(lam2);
  const double x = lam / lam_L;
  double v = H[0];
  v = std::min(parm(M, 11), v + parm(M, 9) * (parm(M, 11) - v) * std::max(0.0, lam - H[2]) * std::pow(x, parm(M, 10)));
  const double N = inverse_langevin(x);
  const double fa = mu * (1.0 - v) * N / (J * lam * beta_L);
  double sA[6];
  for (int i = 0; i < 3; ++i) sA[i] = fa * (C[i] - lam2);
  for (int i = 3; i < 6; ++i) sA[i] = fa * C[i];
  double R = 2.25 * mu * (1.0 - v) * ((N * lam + lam_L * std::log(N / std::sinh(N))) * lam_L - W0) / (W0 * W0) +
             0.5 * ev * sm;
  const double cdec = parm(M, 19);
  stiff_fac = cdec > 0.0 ? std::exp(-dt / cdec) : 0.0;

  double* eB = H + 6;
  double sB[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  double rate = 0.0;
  const double Qe = parm(M, 15) + parm(M, 16) * (1.0 - std::exp(-parm(M, 17) * H[4]));
  if (mu_B != 0.0) {
    // 4. Large-strain network B with creep flow.
    double de[6];
    material_point::strain_deviator(D, de);
    for (int i = 0; i < 6; ++i) eB[i] += de[i];
    double e[3];
    eigval_3x3_symm(eB, e);
    double inel[6];
    for (int i = 0; i < 3; ++i) inel[i] = S[i] - eB[i];
    for (int i = 3; i < 6; ++i) inel[i] = 0.5 * S[i] - eB[i];
    double p[3];
    eigval_3x3_symm(inel, p);
    const double pm = (p[0] + p[1] + p[2]) / 3.0;
    const double lam_p =
        std::sqrt((std::exp(2.0 * (p[0] - pm)) + std::exp(2.0 * (p[1] - pm)) + std::exp(2.0 * (p[2] - pm))) / 3.0);
    const double s_p = std::max(0.0, lam_p - 1.0 + xi);
    const double e_eq = material_point::equivalent_strain(eB);
    if (e_eq > 0.0) {
      const double w = std::sqrt(1.5) * e_eq / std::max(dt, 1.0e-30);
      auto creep_stress = [&](double r) {
        if (!(r > 0.0) || !(gamma0 > 0.0)) return 0.0;
        if (b0 != 0.0) return b0 * std::pow(s_p, b1) * std::pow(r / gamma0, b2);
        if (m != 0.0) return std::pow(r / (gamma0 * std::pow(lam - 1.0 + xi, Bexp)), 1.0 / m) * Qe;
        return 0.0;
      };
      double a = 0.0, lo = 0.0, hi = 1.0, r_lo = 0.0, r_hi = 0.0;
      bool have_lo = false, have_hi = false;
      double sigma_B = 0.0;
      for (int pass = 0; pass < kRelaxationPasses; ++pass) {
        rate = w * a;
        const double tau = creep_stress(rate);
        sigma_B = network_b_stress(e, a, mu_B, lam_L, beta_L);
        const double res = (sigma_B - tau) / std::max(mu_B * 1.0e-5, tau + sigma_B);
        if (!(std::fabs(res) > 0.001)) break;
        if (res > 0.0) {
          lo = a;
          r_lo = res;
          have_lo = true;
        } else {
          hi = a;
          r_hi = res;
          have_hi = true;
        }
        a = have_lo && have_hi ? lo - r_lo * (hi - lo) / (r_hi - r_lo) : 0.5 * (lo + hi);
      }
      for (int i = 0; i < 6; ++i) {
        eB[i] *= 1.0 - a;
        sB[i] = (2.0 / 3.0) * sigma_B * eB[i] / e_eq;
      }
      R += 0.5 * e_eq * sigma_B;
    }
  } else {
    // 5. Small-strain network B: a stress of the filtered deviatoric rate.
    double r[6];
    material_point::strain_deviator(D, r);
    const double rdt = std::max(1.0e-10, dt);
    for (int i = 0; i < 6; ++i) eB[i] = stiff_fac * eB[i] + (1.0 - stiff_fac) * r[i] / rdt;
    const double V = material_point::equivalent_strain(eB);
    if (V > 0.0 && gamma0 > 0.0) {
      double tau = 0.0;
      if (b0 != 0.0) {
        tau = b0 * std::pow(std::max(0.0, lam - 1.0), b1) * std::pow(V / gamma0, b2);
      } else if (m != 0.0) {
        tau = std::pow(V / (gamma0 * std::pow(lam - 1.0 + xi, Bexp)), 1.0 / m) * Qe;
      }
      for (int i = 0; i < 6; ++i) sB[i] = (2.0 / 3.0) * tau * eB[i] / V;
      rate = V;
    }
  }

  // 6. Damage from the dissipation in tension.
  const double Wc = parm(M, 21);
  if (Wc != 0.0) {
    double pv[3];
    eigval_3x3_symm(sB, pv);
    damage = std::min(1.0, damage + rate * dt * std::max(0.0, std::max({pv[0], pv[1], pv[2]}) + sm) / Wc);
  }

  // 7. Stress.
  for (int i = 0; i < 6; ++i) T[i] = sA[i] + sB[i];
  for (int i = 0; i < 3; ++i) T[i] += sm;
  if (damage == 1.0 && (failure == 0 || failure == 1)) {
    T[0] = T[1] = T[2] = sm;
    T[3] = T[4] = T[5] = 0.0;
    if (failure == 1) ++nf;
  }

  // 8. History.
  H[0] = v;
  H[1] = damage;
  H[2] = lam;
  H[4] += rate * dt;
  H[5] = R * volume;
}

void init_mat_bergstrom_boyce(double* M, double* H, double& stiff_g, double& stiff_k, double& stiff_visc) {
  const double lam_L = parm(M, 8), mu = parm(M, 7), mu_B = parm(M, 26);
  const double beta_L = inverse_langevin(1.0 / lam_L);
  M[30 - 1] = beta_L;
  M[31 - 1] = lam_L * (beta_L + lam_L * std::log(beta_L / std::sinh(beta_L)));
  H[2] = 1.0;
  stiff_k = parm(M, mat_slot::bulk_modulus);
  if (mu_B != 0.0) {
    stiff_g = mu_B + 20.0 * mu;
    stiff_visc = 0.0;
  } else {
    stiff_g = 20.0 * mu;
    stiff_visc = std::max(parm(M, 23), parm(M, 15)) /
                 std::sqrt(2.0 * std::max(parm(M, 2), stiff_k) * parm(M, mat_slot::density));
  }
}
