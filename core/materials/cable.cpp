// MAT_CABLE: a linear elastic matrix in total-strain form plus fibres that
// carry tension only, one along each principal stretch direction of the
// right stretch tensor, with a linear and a quadratic fibre modulus.
#include <algorithm>
#include <cmath>

#include "core/materials/composite_models.h"
#include "core/mesh/eigen_polar.h"

void update_mat_cable(const double* S, const double* U, double* T, const double* M, double& s1, double& s2) {
  using material_point::parm;
  const double G = parm(M, mat_slot::shear_modulus), K = parm(M, mat_slot::bulk_modulus);
  const double Ef = parm(M, 7), Ef2 = parm(M, 8);
  const double ev = S[0] + S[1] + S[2];
  for (int j = 0; j < 3; ++j) T[j] = 2.0 * G * (S[j] - ev / 3.0) + K * ev;
  for (int j = 3; j < 6; ++j) T[j] = G * S[j];

  double lambda[3], n[9];
  eigval_3x3_symm(U, lambda);
  eigvec_3x3_symm(U, lambda, n);
  double e[3], largest = 0.0;
  for (int i = 0; i < 3; ++i) {
    e[i] = lambda[i] > 1.0 ? std::log(lambda[i]) : 0.0;
    largest = std::max(largest, e[i]);
  }
  const double em = Ef2 * largest;
  s1 = std::max(s1, 0.5 * Ef + G + em);
  s2 = std::max(s2, Ef / 3.0 + K + em);
  for (int i = 0; i < 3; ++i) {
    if (e[i] <= 0.0) continue;
    const double s = (Ef2 * e[i] + Ef) * e[i];
    add_fibre_stress(T, s, n + 3 * i);
  }
}

void init_mat_cable(const double* M, double& s1, double& s2) {
  using material_point::parm;
  s1 = 0.5 * parm(M, 7) + parm(M, mat_slot::shear_modulus);
  s2 = parm(M, 7) / 3.0 + parm(M, mat_slot::bulk_modulus);
}
