#include "core/materials/elastic.h"

#include <cmath>

#include "core/materials/damage.h"

using material_point::parm;
using material_point::round_int;

void update_mat_elastic(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                        double& s1, double& s2, double& s4, const MaterialStepValues& step) {
  const double g = parm(M, mat_slot::shear_modulus);
  const double k = parm(M, mat_slot::bulk_modulus);
  const double a = parm(M, 7), b = parm(M, 8), c = parm(M, 9), cdec = parm(M, 10);
  const double damp = parm(M, 11), pc = parm(M, 12);

  // Volumetric and deviatoric strain (tensor shears), equivalent strain.
  const double ev = S[0] + S[1] + S[2];
  double e[6];
  material_point::strain_deviator(S, e);
  const double eq = 0.816497 * std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2] +
                                         2.0 * (e[3] * e[3] + e[4] * e[4] + e[5] * e[5]));
  const double em = ev - parm(M, mat_slot::heat_expansion) * (H[6] - parm(M, mat_slot::reference_temperature));

  s2 = std::fmax(s2, k);
  double p = -k * em;
  if (pc != 0.0 && -k * em <= pc) p = pc;

  if (a != 0.0 || b != 0.0) {
    const double f = 2.0 * g * (a + b * eq) * eq;
    for (int i = 0; i < 6; ++i) T[i] = 2.0 * g * e[i] + f * e[i];
    s1 = std::fmax(s1, g * (1.0 + (2.0 * a + 3.0 * b * eq) * eq));
  } else {
    for (int i = 0; i < 6; ++i) T[i] = 2.0 * g * e[i];
    s1 = std::fmax(s1, g);
  }

  if (c != 0.0 && step.dt > 1.0e-20) {
    const double r = cdec != 0.0 ? std::exp(-step.dt / cdec) : 0.0;
    s4 = r;
    for (int i = 0; i < 6; ++i) H[i] = r * H[i] + (1.0 - r) * D[i] / step.dt;
    for (int i = 0; i < 3; ++i) T[i] += c * H[i];
    for (int i = 3; i < 6; ++i) T[i] += 0.5 * c * H[i];
  }

  double dmg = H[7];
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  if (criterion != 0) {
    const int mode = round_int(parm(M, mat_slot::failure_mode));
    double initial = H[8];  // a copy: the criteria's changes to it are not kept
    double seff = 0.0, rate = 0.0;
    damage_update(criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  dmg, initial, T, seff, p, S, 0.0, 0.0, rate, H[6], em, kIdentityDirections, step.dt);
    if (dmg >= 1.0 && mode < 2) {
      for (int i = 0; i < 6; ++i) T[i] = 0.0;
      if (mode == 1) ++nf;
    }
  }

  for (int i = 0; i < 3; ++i) T[i] -= p;

  if (damp != 0.0) {
    const double work = D[0] * T[0] + D[1] * T[1] + D[2] * T[2] + D[3] * T[3] + D[4] * T[4] + D[5] * T[5];
    if (work < 0.0) {
      for (int i = 0; i < 6; ++i) T[i] *= 1.0 - damp;
    }
  }
  H[7] = dmg;
}

void init_mat_elastic(const double* M, double* T, const double* S, double* H, double& xi, int restart) {
  const double t_ref = parm(M, mat_slot::reference_temperature);
  const double t0 = H[6] != 0.0 ? H[6] : t_ref;
  H[6] = t0;
  if (restart != 1) H[8] = H[7];
  if (round_int(parm(M, mat_slot::damage_criterion)) == 8) H[7] = 0.0;
  xi = parm(M, 9) / std::sqrt(2.0 * parm(M, mat_slot::density) * parm(M, mat_slot::youngs_modulus));
  const double mean = (T[0] + T[1] + T[2]) / 3.0;
  const double k = parm(M, mat_slot::bulk_modulus);
  const double initial = k * (S[0] + S[1] + S[2] - parm(M, mat_slot::heat_expansion) * (t0 - t_ref));
  for (int i = 0; i < 3; ++i) T[i] = T[i] - mean + initial;
}
