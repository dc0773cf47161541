// MAT_CABLE: a linear elastic matrix in total-strain form plus fibres that
// carry tension only, one along each principal stretch direction of the
// right stretch tensor, with a linear and a quadratic fibre modulus.
#include <algorithm>
#include <cmath>

#include "core/materials/composite_models.h"
#include "core/materials/composite_point.h"
#include "core/mesh/eigen_polar.h"

void update_mat_cable(const double* S, const double* U, double* T, const double* M, double& s1, double& s2) {
  composite_point::cable_point(S, U, T, M, s1, s2);
}

void init_mat_cable(const double* M, double& s1, double& s2) {
  using material_point::parm;
  s1 = 0.5 * parm(M, 7) + parm(M, mat_slot::shear_modulus);
  s2 = parm(M, 7) / 3.0 + parm(M, mat_slot::bulk_modulus);
}
