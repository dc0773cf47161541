// MAT_FOAM: a crushable foam. The elastic trial stress is limited, principal
// value by principal value, by the crush strength of the largest volumetric
// compaction reached so far (a curve) and by a tensile cut-off; a viscous
// damping stress scaled by the element size is kept apart in the history so
// that the next step starts from the elastic stress alone. An optional
// damage property removes the largest principal stress of a failed point.
//
// History: 1-6 viscous stress of the last step, 7 largest compaction, 8
// accumulated crush strain, 9 damage, 10 initial damage.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/soft_models.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

void update_mat_foam(const double* S, const double* D, double* T, double* H, const double* M, double h,
                     std::int32_t& nf, const MaterialStepValues& step) {
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double dt = step.dt;
  const double trD = D[0] + D[1] + D[2];
  for (int i = 0; i < 3; ++i) T[i] = (T[i] - H[i]) + K * trD + 2.0 * G * (D[i] - trD / 3.0);
  for (int i = 3; i < 6; ++i) T[i] = (T[i] - H[i]) + G * D[i];

  const double ev = S[0] + S[1] + S[2];
  const double c = 1.0 - std::exp(ev);
  const double c_max = std::max(H[6], c);
  const double sc = load_curve(round_int(parm(M, 7)), c_max);
  const double cutoff = parm(M, 8);

  double lam[3], v[9];
  eigval_3x3_symm(T, lam);
  eigvec_3x3_symm(T, lam, v);
  double crush = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double a = std::fabs(lam[i]);
    if (a > sc) {
      crush += a * (1.0 - sc / a) / (2.0 * G);
      lam[i] = std::copysign(sc, lam[i]);
    }
    lam[i] = std::min(lam[i], cutoff);
  }
  H[7] += crush;
  yield_detail::rebuild(lam, v, T);

  // Viscous stress of this step.
  const double rho0 = parm(M, mat_slot::density);
  const double r = rho0 / std::exp(ev);
  const double eta = parm(M, 9) * r * std::sqrt((K + 4.0 * G / 3.0) / r) * h;
  double visc[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (eta != 0.0 && dt > 0.0) {
    for (int i = 0; i < 6; ++i) visc[i] = eta * D[i] / dt;
  }

  double damage = H[8];
  const int damage_type = round_int(parm(M, mat_slot::damage_criterion));
  const int failure = round_int(parm(M, mat_slot::failure_mode));
  if (damage_type != 0 && !(damage >= 1.0 && failure < 2)) {
    const double p = -(T[0] + T[1] + T[2]) / 3.0;
    for (int i = 0; i < 3; ++i) T[i] += p;
    const double q = std::sqrt(1.5 * (T[0] * T[0] + T[1] * T[1] + T[2] * T[2]) +
                               3.0 * (T[3] * T[3] + T[4] * T[4] + T[5] * T[5]));
    double seff = q, rate = 0.0, initial = H[9];
    damage_update(damage_type, failure, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  damage, initial, T, seff, p, S, H[7], crush, rate, 0.0, c_max - c, kIdentityDirections, dt);
    for (int i = 0; i < 3; ++i) T[i] -= p;
  }
  if (damage >= 1.0 && failure < 2) {
    // The largest principal value is removed; every value different from
    // it is kept (equal largest values all go: a point failed in equal
    // biaxial or hydrostatic tension carries nothing).
    const double largest = std::max({lam[0], lam[1], lam[2]});
    for (double& l : lam) {
      if (l == largest) l = 0.0;
    }
    yield_detail::rebuild(lam, v, T);
    if (failure == 1) ++nf;
  }
  for (int i = 0; i < 6; ++i) {
    T[i] += visc[i];
    H[i] = visc[i];
  }
  H[6] = c_max;
  H[8] = damage;
}

void init_mat_foam(double* H) { H[9] = H[8]; }
