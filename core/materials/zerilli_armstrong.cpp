#include "core/materials/zerilli_armstrong.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/metal_point.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr int kPasses = 100;
constexpr double kTolerance = 0.001;
constexpr double kSetupTemperature = 293.0;
constexpr int kGoldthorpeCriterion = 15;


}  // namespace

void za_radial_return(double G, double* s, double& se, double C0, double B, double B0, double K, double n,
                      double alpha_0, double alpha_1, double beta_0, double beta_1, double e0, double T, double& ep,
                      double& h, double& dep, double dt) {
  double upper = h / dt;  // the perfectly plastic rate bounds the search
  double rate = upper;
  double lower = 1.0e-20;
  double w = 0.0, L = 0.0, M = 0.0;
  double dep_k = h;
  const double hn = std::pow(ep, n);
  const double root = std::sqrt(ep);
  for (int pass = 0; pass < kPasses; ++pass) {
    const double lnq = std::log(std::max(1.0, rate / e0));
    const double a1 = C0 + B * std::exp(-(beta_0 - beta_1 * lnq) * T);
    const double a2 = std::exp(-(alpha_0 - alpha_1 * lnq) * T);
    const double sy = K * hn + a1 + B0 * a2 * root;
    double change;
    if (sy <= se) {
      L = se - sy;
      const double y = L / (3.0 * G);
      h = y;
      const double R = std::max(
          K * std::pow(ep + dep_k, n) + a1 - sy + B0 * a2 * std::sqrt(ep + dep_k) + L, 0.5 * L);
      M = R > 0.0 ? L / R : 0.0;
      const double next = y * M / dt;
      if (next < rate) {
        w = 0.9;
        lower = std::max(lower, next);
        upper = std::min(upper, rate);
      }
      if (next > rate) {
        w = 0.1;
        lower = std::max(lower, rate);
        upper = std::min(upper, next);
      }
      change = std::fabs(next / rate - 1.0);
      rate = lower * w + (1.0 - w) * upper;
      dep_k = dt * rate;
    } else {
      upper = std::min(upper, rate);
      change = 1.0;
      rate = 0.9 * lower + 0.1 * upper;
    }
    if (change <= kTolerance) break;
  }
  dep = dep_k;
  ep += dep;
  const double Q = (se - std::max(0.0, M) * L) / se;
  for (int i = 0; i < 6; ++i) s[i] *= Q;
  se *= Q;
}

void update_mat_za(const double* S, const double* D, double* T, double* H, const double* M, std::int32_t& nf,
                   const MaterialStepValues& step) {
  double eps_p = H[0];
  double sigma_y = H[1];
  double temp = H[2];
  double dmg = H[3], dmg2 = H[4];
  const double dt = step.dt > 0.0 ? step.dt : 1.0e-20;

  // 1. Elastic constants at the point temperature.
  const double E = metal_point::parameter_or_curve(M, 2, 31, temp);
  const double nu = metal_point::parameter_or_curve(M, 3, 32, temp);
  const double K = E / (3.0 * (1.0 - 2.0 * nu));
  const double G = E / (2.0 * (1.0 + nu));

  // 2. Pressure from the total strain less the thermal strain.
  const double eps_v = S[0] + S[1] + S[2];
  const double p = -K * (eps_v - parm(M, mat_slot::heat_expansion) *
                                     (temp - parm(M, mat_slot::reference_temperature)));

  // 3. Deviatoric trial stress.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];

  // 4-5. Yield test and the rate-dependent return.
  double se = 0.0, dlam0 = 0.0, dlam = 0.0;
  std::int32_t yielding = 0;
  vonmises_1(G, sigma_y, se, s, dlam0, yielding);
  if (yielding == 1) {
    const double C0 = parm(M, 30), CK = parm(M, 10), n = parm(M, 11), B = parm(M, 12), B0 = parm(M, 13);
    const double a0 = parm(M, 15), a1 = parm(M, 16), b0 = parm(M, 17), b1 = parm(M, 18), e0 = parm(M, 19);
    const double G0 = parm(M, mat_slot::shear_modulus);
    const double ep1 = eps_p + dlam0;
    const double slope = ((CK * std::pow(ep1, n) + C0) * G / G0 + B * std::exp(-b0 * temp) +
                          B0 * std::sqrt(ep1) * std::exp(-a0 * temp) - sigma_y) /
                         dlam0;
    double h = dlam0;
    za_radial_return(G, s, se, C0, B, B0, CK, n, a0, a1, b0, b1, e0, temp, eps_p, h, dlam, dt);
    const double heat = parm(M, mat_slot::density) * parm(M, mat_slot::heat_capacity);
    if (heat != 0.0) temp += parm(M, mat_slot::work_conversion) * se * dlam / heat;
    sigma_y += slope * dlam;
  }

  // 6-7. Damage and failure.
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  if (criterion != 0 && (dmg < 1.0 || mode >= 2)) {
    se = von_mises_deviator(s);
    double rate = dlam / dt;
    damage_update(criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  dmg, dmg2, s, se, p, S, eps_p, dlam, rate, temp, eps_v, kIdentityDirections, dt);
  }
  metal_point::fail_by_damage(s, dmg, mode, nf);

  // Stress and history.
  metal_point::stress_from(s, p, T);
  H[0] = eps_p;
  H[1] = sigma_y;
  H[2] = temp;
  H[3] = dmg;
  H[4] = dmg2;
}

void init_mat_za(double* M, double* H, double& G, double& K) {
  const int e_curve = round_int(M[31 - 1]);
  const int nu_curve = round_int(M[32 - 1]);
  if (e_curve != 0) M[2 - 1] = load_curve(e_curve, kSetupTemperature);
  if (nu_curve != 0) M[3 - 1] = load_curve(nu_curve, kSetupTemperature);
  if (round_int(M[mat_slot::damage_criterion - 1]) == kGoldthorpeCriterion && H[4] == 0.0) H[4] = H[3];
  // A point without a temperature of its own starts at the reference temperature.
  if (H[2] == 0.0) H[2] = M[mat_slot::reference_temperature - 1];

  const double E = M[2 - 1], nu = M[3 - 1];
  const double l = M[9 - 1] != 0.0 ? M[9 - 1] : 1.0;
  M[30 - 1] = M[7 - 1] + M[8 - 1] / std::sqrt(l);
  G = E / (2.0 * (1.0 + nu));
  K = E / (3.0 * (1.0 - 2.0 * nu));
  M[42 - 1] = E;
  M[mat_slot::shear_modulus - 1] = G;
  M[mat_slot::bulk_modulus - 1] = K;
  H[1] = M[30 - 1] + M[12 - 1] * std::exp(-M[17 - 1] * H[2]);
}
