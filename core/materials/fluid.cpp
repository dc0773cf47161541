// MAT_FLUID: a compressible viscous fluid for solid elements. Pressure from
// the total volumetric strain less the thermal expansion, limited below by
// the cut-off; a Newtonian viscous stress from the strain rate; an optional
// artificial shear stiffness on the total deviatoric strain. The previous
// stress is not used.
//
// History: 1 temperature.
#include <algorithm>

#include "core/materials/soft_models.h"

using material_point::parm;

void update_mat_fluid(const double* S, const double* D, double* T, const double* H, const double* M,
                      const MaterialStepValues& step) {
  const double K = parm(M, mat_slot::bulk_modulus);
  const double alpha = parm(M, mat_slot::heat_expansion);
  const double t_ref = parm(M, mat_slot::reference_temperature);
  const double mu = parm(M, 3), cutoff = parm(M, 4), Ga = parm(M, 7);
  const double ev = S[0] + S[1] + S[2];
  double p = -K * (ev - alpha * (H[0] - t_ref));
  if (cutoff != 0.0) p = std::max(p, cutoff);

  double s[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
  if (mu != 0.0 && step.dt > 1.0e-20) {
    for (int i = 0; i < 3; ++i) s[i] = mu * D[i] / step.dt;
    for (int i = 3; i < 6; ++i) s[i] = 0.5 * mu * D[i] / step.dt;
  }
  if (Ga != 0.0) {
    for (int i = 0; i < 3; ++i) s[i] += 2.0 * Ga * (S[i] - ev / 3.0);
    for (int i = 3; i < 6; ++i) s[i] += Ga * S[i];
  }
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
}

void init_mat_fluid(const double* M, double* T, const double* H) {
  const double thermal = -parm(M, mat_slot::bulk_modulus) * parm(M, mat_slot::heat_expansion) *
                         (H[0] - parm(M, mat_slot::reference_temperature));
  for (int i = 0; i < 3; ++i) T[i] = thermal;
}
