// MAT_HYBRIX: a layered sheet core in its own material axes (the third axis
// through the thickness). Shear stiffens with the chain stretch and softens
// with an in-plane damage driven by the largest principal strain; a glue
// layer adds through-thickness compression once its gap has closed, and the
// crushing of the core is remembered.
#include <algorithm>
#include <cmath>

#include "core/materials/composite_models.h"
#include "core/materials/composite_point.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/tensor_math.h"

namespace {

constexpr double kUnset = 1e20;
// Smallest 1 - eps_gap taken for the glue gap (a_g at most about 46).
constexpr double kSmallestOpenGap = 1e-20;

// History positions (from 0).
constexpr int kAxes = 0;  // first axis, second axis, their cross product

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
  composite_point::hybrix_point(S, T, H, V, M);
}
