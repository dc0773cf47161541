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
#include "core/mesh/eigen_polar.h"

using material_point::parm;
using material_point::round_int;

namespace {
constexpr int kPronyTerms = 10;
}

void update_mat_mooney_rivlin(const double* S, const double* D, double* T, const double* F, double* H,
                              const double* M, double& s4, const MaterialStepValues& step) {
  const double K = parm(M, mat_slot::bulk_modulus);
  const double C1 = parm(M, 7), C2 = parm(M, 8);
  const double t_ref = parm(M, mat_slot::reference_temperature);
  const int expansion_curve = round_int(parm(M, 77)), capacity_curve = round_int(parm(M, 78));
  double temperature = H[61];
  double cp = parm(M, mat_slot::heat_capacity);
  if (capacity_curve != 0) cp = load_curve(capacity_curve, temperature);
  double ev = S[0] + S[1] + S[2];
  if (expansion_curve != 0) {
    ev += 3.0 * (load_curve(expansion_curve, t_ref) - load_curve(expansion_curve, temperature));
  } else {
    ev -= parm(M, mat_slot::heat_expansion) * (temperature - t_ref);
  }
  const double p = -K * ev;

  // C = F^T F: entry ij is the dot product of columns i and j of F.
  auto col_dot = [F](int i, int j) {
    return F[3 * i] * F[3 * j] + F[3 * i + 1] * F[3 * j + 1] + F[3 * i + 2] * F[3 * j + 2];
  };
  const double C[6] = {col_dot(0, 0), col_dot(1, 1), col_dot(2, 2), col_dot(0, 1), col_dot(1, 2), col_dot(2, 0)};
  double c[3], n[9];
  eigval_3x3_symm(C, c);
  eigvec_3x3_symm(C, c, n);
  const double g = std::pow(c[0] * c[1] * c[2], -1.0 / 3.0);
  const double b1 = g * c[0], b2 = g * c[1], b3 = g * c[2];
  const double d1 = 2.0 * C1 * (b1 - b3) - 2.0 * C2 * (1.0 / b1 - 1.0 / b3);
  const double d2 = 2.0 * C1 * (b2 - b3) - 2.0 * C2 * (1.0 / b2 - 1.0 / b3);
  const double s[3] = {(2.0 * d1 - d2) / 3.0 - p, (2.0 * d2 - d1) / 3.0 - p, -(d1 + d2) / 3.0 - p};
  yield_detail::rebuild(s, n, T);

  const double dt = step.dt;
  if (!(dt > 1.0e-20)) return;
  double d[6];
  material_point::strain_deviator(D, d);
  double sv[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  for (int i = 0; i < kPronyTerms; ++i) {
    const double Gi = parm(M, 9 + 2 * i);
    if (Gi == 0.0) break;
    const double beta = parm(M, 10 + 2 * i);
    const double y = beta != 0.0 ? std::exp(-dt / beta) : 0.0;
    double* h = H + 6 * i;
    for (int k = 0; k < 6; ++k) {
      h[k] = y * h[k] + (1.0 - y) * d[k] / dt;
      sv[k] += 2.0 * Gi * h[k];
    }
    s4 = std::min(s4, y);
  }
  for (int k = 0; k < 6; ++k) T[k] += sv[k];
  const double w = sv[0] * d[0] + sv[1] * d[1] + sv[2] * d[2] + 2.0 * (sv[3] * d[3] + sv[4] * d[4] + sv[5] * d[5]);
  if (cp != 0.0) temperature += w / (parm(M, mat_slot::density) * cp);
  H[61] = temperature;
  H[60] += w;
}

void init_mat_mooney_rivlin(const double* M, double& stiff_visc) {
  double sum = 0.0;
  for (int i = 0; i < kPronyTerms; ++i) sum += parm(M, 9 + 2 * i);
  stiff_visc = sum / std::sqrt(2.0 * parm(M, mat_slot::youngs_modulus) * parm(M, mat_slot::density));
}
