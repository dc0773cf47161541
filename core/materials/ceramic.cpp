// MAT_CERAMIC: pressure-dependent strength that degrades from an intact to a
// failed surface with plastic strain, a cubic pressure-compression law,
// bulking on plastic flow and a spall damage from the damage routine.
//
// Parameters: 7, 8 A0, B0; 9, 10 Af, Bf; 11 eps_fail; 12 sig_spall; 15-17
// K1-K3; 18 beta; 20, 21 strength caps; 22 bulking limit; 43 G; 60-68 and
// 80-90 damage link. History: 1 eps_p, 2 bulking strain, 3 auxiliary damage
// state (read only), 4 D, 5 spall damage, 6 max(D, spall damage).
#include <algorithm>
#include <cmath>

#include "core/materials/damage.h"
#include "core/materials/geo_models.h"
#include "core/mesh/tensor_math.h"

using material_point::parm;
using material_point::round_int;

void update_mat_ceramic(const double* S, const double* D, double* T, double* H, const double* M, double& s2,
                        const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus);
  const double A0 = parm(M, 7), B0 = parm(M, 8), Af = parm(M, 9), Bf = parm(M, 10);
  const double eps_fail = parm(M, 11);
  const double K1 = parm(M, 15), K2 = parm(M, 16), K3 = parm(M, 17);
  const double beta = parm(M, 18), sig0_max = parm(M, 20), sigf_max = parm(M, 21), bulking_limit = parm(M, 22);
  const double d_old = H[3];

  double de[6], s[6];
  material_point::strain_deviator(D, de);
  material_point::stress_deviator(T, s);
  const double mu = std::exp(-(S[0] + S[1] + S[2])) - 1.0;
  double p0;
  if (mu > 0.0) {
    p0 = ((K3 * mu + K2) * mu + K1) * mu;
    s2 = std::max(s2, (K1 + 2.0 * K2 * mu + 3.0 * K3 * mu * mu) * std::exp(mu));
  } else {
    p0 = K1 * mu;
    s2 = std::max(s2, K1);
  }
  double p = p0 + K1 * H[1];
  if (d_old == 1.0) p = std::max(0.0, p);

  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];
  const double q = von_mises_deviator(s);
  const double f = p >= 0.0 ? (1.0 - d_old) * B0 + d_old * Bf : 0.0;
  const double Y =
      std::min((1.0 - d_old) * A0 + d_old * Af + f * p, (1.0 - d_old) * sig0_max + d_old * sigf_max);

  double ep = H[0], bulking = H[1], damage = d_old, dep = 0.0;
  if (q > Y) {
    double b = f * p > 0.0 ? std::min(beta, K1 * q / (3.0 * G * f * p)) : std::min(beta, 1.0);
    if (bulking >= bulking_limit) b = 0.0;
    double r;
    if (p <= 0.0 || d_old >= 1.0) {
      r = (q - Y) / (1.0 + f * f * b);
    } else {
      const double n = ((Af - A0) + (Bf - B0) * p) * f * b / (K1 * eps_fail) + 1.0 + f * f * b;
      r = (q - Y) / std::max(1.0e-20, n);
      r = std::min(r, q - std::min(Af + Bf * p, sigf_max));
    }
    dep = r / (3.0 * G);
    ep += dep;
    const double dbulk = f * b * r / K1;
    bulking += dbulk;
    p += K1 * dbulk;
    const double scale = 1.0 - r / q;
    for (double& c : s) c *= scale;
    damage = std::min(1.0, ep / eps_fail);
  }

  double spall = H[4];
  if (damage != 1.0) {
    // The damage routine reads its first parameter as the spall strength
    // reduced by the damage: a copy of the parameters, so the shared
    // material record stays untouched.
    double dpar[9];
    for (int i = 0; i < 9; ++i) dpar[i] = parm(M, mat_slot::damage_parameters + i);
    dpar[0] = parm(M, 12) * (1.0 - damage);
    double aux = H[2], seff = q, rate = 0.0;
    damage_update(round_int(parm(M, mat_slot::damage_criterion)), round_int(parm(M, mat_slot::failure_mode)),
                  M + (mat_slot::damage_references - 1), dpar, spall, aux, s, seff, p, S, ep, dep, rate, 0.0, 0.0,
                  kIdentityDirections, step.dt);
    if (!(spall <= 1.0)) spall = 1.0;
  }

  H[0] = ep;
  H[1] = bulking;
  H[3] = damage;
  H[4] = spall;
  H[5] = std::max(damage, spall);
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
}

void init_mat_ceramic(double* M) {
  if (M[18 - 1] == 0.0) M[18 - 1] = 1.0;
  if (M[22 - 1] == 0.0) {
    const double eps_fail = M[11 - 1];
    M[22 - 1] = eps_fail > 0.1 ? eps_fail : 0.1;
  }
}
