// MAT_HYBRIX: a layered sheet core in its own material axes (the third axis
// through the thickness). Shear stiffens with the chain stretch and softens
// with an in-plane damage driven by the largest principal strain; a glue
// layer adds through-thickness compression once its gap has closed, and the
// crushing of the core is remembered.
#include <algorithm>
#include <cmath>

#include "core/materials/composite_models.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr double kUnset = 1e20;
// Smallest 1 - eps_gap taken for the glue gap (a_g at most about 46).
constexpr double kSmallestOpenGap = 1e-20;
// Share of the shear and bulk stiffness a fully damaged point keeps.
constexpr double kResidualStiffness = 0.01;

// History positions (from 0).
constexpr int kAxes = 0;  // first axis, second axis, their cross product
constexpr int kDissipated = 9;
constexpr int kDamage = 11;
constexpr int kCrush = 12;

}  // namespace

void init_mat_hybrix(double* M, double* H, double& shear, double& bulk) {
  using material_point::parm;
  // a_g = -ln(1 - eps_gap); the set-up refuses a gap strain of 1 or more,
  // the bound keeps the gap finite for any value that reaches here.
  M[14] = -std::log(std::max(1.0 - parm(M, 8), kSmallestOpenGap));
  if (M[11] == 0.0) M[11] = kUnset;     // t_max
  if (M[13] == 0.0) M[13] = kUnset;     // s_max
  double* q = H + kAxes;
  cross_product(q, q + 3, q + 6);
  if (q[0] == 0.0 && q[3] == 0.0 && q[6] == 0.0) {
    std::fill(q, q + 9, 0.0);
    q[0] = q[4] = q[8] = 1.0;
  }
  const double kg = parm(M, 7);
  shear = kg + (1.0 + parm(M, 10)) * parm(M, mat_slot::shear_modulus);
  bulk = parm(M, mat_slot::bulk_modulus) + kg;
}

void update_mat_hybrix(const double* S, double* T, double* H, double V, const double* M) {
  using material_point::parm;
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double kg = parm(M, 7), beta = parm(M, 9), buckling = parm(M, 10);
  const double t0 = parm(M, 11), tmax = parm(M, 12), s0 = parm(M, 13), smax = parm(M, 14), ag = parm(M, 15);
  const double* Q = H + kAxes;

  // 1. The strain in the material axes (tensor shears) and its principal values.
  const double t[6] = {S[0], S[1], S[2], 0.5 * S[3], 0.5 * S[4], 0.5 * S[5]};
  double e[6], principal[3];
  rotate_sym_tensor(t, Q, e, 1);
  eigval_3x3_symm(e, principal);  // largest, smallest, middle

  // 2. In-plane damage from the largest principal strain.
  const double old_damage = H[kDamage];
  double D = old_damage;
  if (principal[0] > t0) D = std::min(1.0, std::max(D, (principal[0] - t0) / (tmax - t0)));

  // 3. Crushing through the thickness.
  const double h = -e[2];
  double c = H[kCrush];
  if (h > 0.0) c = std::min(s0, std::max(c, s0 * h / smax));

  // 4. Shear stiffening with the chain stretch, softening with the damage.
  const double l = std::sqrt((std::exp(2.0 * principal[0]) + std::exp(2.0 * principal[1]) +
                              std::exp(2.0 * principal[2])) / 3.0) - 1.0;
  const double w = std::max(kResidualStiffness, 1.0 - D * D);
  const double g2 = G * (buckling * std::max(0.0, l) + 1.0) * 2.0 * w;

  // 5. The local stress: deviatoric and volumetric parts.
  const double ev = e[0] + e[1] + e[2], em = ev / 3.0;
  double s[6];
  for (int j = 0; j < 3; ++j) s[j] = g2 * (e[j] - em) + K * ev * w;
  for (int j = 3; j < 6; ++j) s[j] = g2 * e[j];

  // 6. The glue closing its gap under through-thickness compression.
  if (h > 0.0) {
    double glue;
    if (ag > h) {
      glue = -kg * (1.0 - c) * std::pow(h, 1.0 + beta) / ((1.0 + beta) * std::pow(ag, beta));
    } else {
      glue = -kg * (ag / (1.0 + beta) - ag + h) * (1.0 - c);
    }
    s[2] += glue;
  }

  // 7. Energy released by the growth of the damage.
  if (D > old_damage) {
    const double W = s[3] * e[3] + s[4] * e[4] + s[5] * e[5] + 0.5 * (s[0] * e[0] + s[1] * e[1] + s[2] * e[2]);
    H[kDissipated] += W * V * (D - old_damage);
  }

  // 8. Back to the global axes.
  rotate_sym_tensor(s, Q, T, 0);
  H[kDamage] = D;
  H[kCrush] = c;
}
