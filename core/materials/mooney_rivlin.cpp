// MAT_MOONEY_RIVLIN: an isochoric two-parameter Mooney-Rivlin response in
// the principal stretches of C = F^T F, a linear pressure from the total
// volumetric strain less the thermal strain, and a deviatoric overstress of
// up to ten Prony terms whose dissipation heats the point.
//
// History: 6 (i - 1) + 1 .. 6 i viscous strain rate of Prony term i (tensor
// shears), 61 dissipated energy per volume, 62 temperature.
#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/soft_models.h"
#include "core/materials/soft_point.h"
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

namespace {
constexpr int kPronyTerms = 10;
}

void update_mat_mooney_rivlin(const double* S, const double* D, double* T, const double* F, double* H,
                              const double* M, double& s4, const MaterialStepValues& step) {
  soft_point::mooney_rivlin_point(S, D, T, F, H, M, s4, step, [](int k, double x) { return load_curve(k, x); });
}

void init_mat_mooney_rivlin(const double* M, double& stiff_visc) {
  double sum = 0.0;
  for (int i = 0; i < kPronyTerms; ++i) sum += parm(M, 9 + 2 * i);
  stiff_visc = sum / std::sqrt(2.0 * parm(M, mat_slot::youngs_modulus) * parm(M, mat_slot::density));
}
