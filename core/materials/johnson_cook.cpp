#include "core/materials/johnson_cook.h"

#include <cmath>
#include <initializer_list>

#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"

using material_point::parm;
using material_point::round_int;

void update_mat_jc(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                   const MaterialStepValues& step) {
  const double g = parm(M, mat_slot::shear_modulus);
  const double k = parm(M, mat_slot::bulk_modulus);
  const double A = parm(M, 7), B = parm(M, 8), n = parm(M, 9), C = parm(M, 10), m = parm(M, 11);
  const double t0 = parm(M, 12), tm = parm(M, 13), eps0 = parm(M, 14), cp = parm(M, 15), kq = parm(M, 16);
  const double d = parm(M, 17), e = parm(M, 18), eps_t = parm(M, 19), theta_min = parm(M, 20);

  double eps_p = H[0];
  double rate = H[1];
  double temp = H[2];
  const double a_p = H[5];

  // 1. A lowered initial yield stress meets A + B eps^n at the transition strain.
  double a1 = A, b1 = B;
  if (eps_p < eps_t && a_p < A) {
    b1 = B + (A - a_p) / std::pow(eps_t, n);
    a1 = a_p;
  }

  // 2. Deviatoric trial stress.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * g * de[i];

  // 3. Pressure from the total strain.
  const double eps_v = S[0] + S[1] + S[2] -
                       parm(M, mat_slot::heat_expansion) * (temp - parm(M, mat_slot::reference_temperature));
  const double p = -k * eps_v;

  // 4. Thermal factor.
  double theta = 1.0;
  if (m != 0.0 && temp > t0) theta = std::fmax(d - e * std::pow((temp - t0) / (tm - t0), m), theta_min);

  // 5. Rate factor from the smoothed deviatoric strain rate.
  double phi = 1.0;
  if (C != 0.0) {
    const double r = material_point::equivalent_strain_rate(de, step.dt);
    rate = 0.9 * rate + 0.1 * r;
    if (rate > eps0) phi = 1.0 + C * std::log(rate / eps0);
  }

  // 6-8. Yield check and secant return.
  const double sigma_y = (a1 + b1 * std::pow(eps_p, n)) * theta * phi;
  double seff = 0.0, dl = 0.0, deps_p = 0.0;
  std::int32_t plastic = 0;
  vonmises_1(g, sigma_y, seff, s, dl, plastic);
  if (plastic == 1) {
    const double sigma_y_trial = theta * phi * (a1 + b1 * std::pow(eps_p + dl, n));
    vonmises_2(sigma_y, sigma_y_trial, seff, s, dl, eps_p, deps_p);
    if (cp != 0.0) temp = std::fmin(temp + kq * seff * deps_p / (parm(M, mat_slot::density) * cp), tm);
  }

  // 9-10. Damage.
  double dmg = H[3], dmg2 = H[4];
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  if (criterion != 0) {
    const int mode = round_int(parm(M, mat_slot::failure_mode));
    damage_update(criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  dmg, dmg2, s, seff, p, S, eps_p, deps_p, rate, temp, eps_v, kIdentityDirections, step.dt);
    if (dmg >= 1.0 && mode < 2) {
      for (int i = 0; i < 6; ++i) s[i] = 0.0;
      if (mode == 1) ++nf;
    }
  }

  // 11-12. Stress and history.
  H[3] = dmg;
  for (int i = 0; i < 3; ++i) T[i] = s[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = s[i];
  H[0] = eps_p;
  H[1] = rate;
  H[2] = temp;
  H[4] = dmg2;
  H[6] = sigma_y / phi;
}

void init_mat_jc(double* M, double* T, double* H) {
  double& temp = H[2];
  if (temp == 0.0) temp = M[12 - 1];
  if (temp == 0.0) temp = M[mat_slot::reference_temperature - 1];

  const double t_ref = M[mat_slot::reference_temperature - 1];
  const double p_t = -(M[mat_slot::bulk_modulus - 1] * M[mat_slot::heat_expansion - 1]) * (temp - t_ref);
  // The thermal pressure replaces the mean normal stress; the deviator of an
  // initial stress given at set-up stays (the model carries its deviator
  // from step to step and takes its pressure from the total strain).
  const double mean = (T[0] + T[1] + T[2]) / 3.0;
  for (int i = 0; i < 3; ++i) T[i] = T[i] - mean + p_t;

  const double r0 = M[14 - 1] != 0.0 ? M[14 - 1] : 1.0;
  if (round_int(M[mat_slot::thermal_flag - 1]) != 0) {
    if (M[mat_slot::heat_capacity - 1] == 0.0) M[mat_slot::heat_capacity - 1] = M[15 - 1];
    if (M[mat_slot::work_conversion - 1] == 0.0) M[mat_slot::work_conversion - 1] = M[16 - 1];
  }
  if (round_int(M[mat_slot::damage_criterion - 1]) == 1) {
    if (M[87 - 1] == 0.0) M[87 - 1] = r0;
    if (M[88 - 1] == 0.0) M[88 - 1] = M[12 - 1];
    if (M[89 - 1] == 0.0) M[89 - 1] = M[13 - 1];
  }
  if (H[5] == 0.0) H[5] = M[7 - 1];
  H[6] = H[5];
  for (const int slot : {17, 18, 19}) {
    if (M[slot - 1] == 0.0) M[slot - 1] = 1.0;
  }
}
