#include "core/materials/johnson_cook.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"

using material_point::fmax_value;
using material_point::fmin_value;
using material_point::parm;
using material_point::round_int;

namespace {

// The parameters a point update reads, taken from the record once per call,
// and eps_t^n, the one power that depends on parameters alone (computed
// when a point first needs it).
struct JohnsonCookConstants {
  double g, k, A, B, n, C, m, t0, tm, eps0, cp, kq, d, e, eps_t, theta_min;
  double heat_expansion, reference_temperature, density;
  int criterion;
  double eps_t_power = 0.0;
  bool eps_t_power_set = false;
};

JohnsonCookConstants jc_constants(const double* M) {
  JohnsonCookConstants c;
  c.g = parm(M, mat_slot::shear_modulus);
  c.k = parm(M, mat_slot::bulk_modulus);
  c.A = parm(M, 7);
  c.B = parm(M, 8);
  c.n = parm(M, 9);
  c.C = parm(M, 10);
  c.m = parm(M, 11);
  c.t0 = parm(M, 12);
  c.tm = parm(M, 13);
  c.eps0 = parm(M, 14);
  c.cp = parm(M, 15);
  c.kq = parm(M, 16);
  c.d = parm(M, 17);
  c.e = parm(M, 18);
  c.eps_t = parm(M, 19);
  c.theta_min = parm(M, 20);
  c.heat_expansion = parm(M, mat_slot::heat_expansion);
  c.reference_temperature = parm(M, mat_slot::reference_temperature);
  c.density = parm(M, mat_slot::density);
  c.criterion = round_int(parm(M, mat_slot::damage_criterion));
  return c;
}

// x^e; an exponent of 1 (linear hardening or softening) needs no library
// call: the power is x itself, as pow returns it.
inline double power_of(double x, double e) { return e == 1.0 ? x : std::pow(x, e); }

// (A + B eps^n) with the lowered initial yield stress a_p of the point: below
// the transition strain the curve starts at a_p and meets A + B eps^n there.
inline void hardening_terms(JohnsonCookConstants& c, double eps_p, double a_p, double& a1, double& b1) {
  a1 = c.A;
  b1 = c.B;
  if (eps_p < c.eps_t && a_p < c.A) {
    if (!c.eps_t_power_set) {
      c.eps_t_power = power_of(c.eps_t, c.n);
      c.eps_t_power_set = true;
    }
    b1 = c.B + (c.A - a_p) / c.eps_t_power;
    a1 = a_p;
  }
}

void jc_point(JohnsonCookConstants& c, const double* S, const double* D, double* T, std::int32_t& nf, double* H,
              const double* M, const MaterialStepValues& step) {
  const double g = c.g, n = c.n, C = c.C, m = c.m, t0 = c.t0, tm = c.tm, eps0 = c.eps0, cp = c.cp;

  double eps_p = H[0];
  double rate = H[1];
  double temp = H[2];
  const double a_p = H[5];

  // 1. A lowered initial yield stress meets A + B eps^n at the transition strain.
  double a1, b1;
  hardening_terms(c, eps_p, a_p, a1, b1);

  // 2. Deviatoric trial stress.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * g * de[i];

  // 3. Pressure from the total strain.
  const double eps_v = S[0] + S[1] + S[2] - c.heat_expansion * (temp - c.reference_temperature);
  const double p = -c.k * eps_v;

  // 4. Thermal factor.
  double theta = 1.0;
  if (m != 0.0 && temp > t0) theta = fmax_value(c.d - c.e * power_of((temp - t0) / (tm - t0), m), c.theta_min);

  // 5. Rate factor from the smoothed deviatoric strain rate.
  double phi = 1.0;
  if (C != 0.0) {
    const double r = material_point::equivalent_strain_rate(de, step.dt);
    rate = 0.9 * rate + 0.1 * r;
    if (rate > eps0) phi = 1.0 + C * std::log(rate / eps0);
  }

  // 6-8. Yield check and secant return.
  const double sigma_y = (a1 + b1 * power_of(eps_p, n)) * theta * phi;
  double seff = 0.0, dl = 0.0, deps_p = 0.0;
  std::int32_t plastic = 0;
  vonmises_1(g, sigma_y, seff, s, dl, plastic);
  if (plastic == 1) {
    const double sigma_y_trial = theta * phi * (a1 + b1 * power_of(eps_p + dl, n));
    vonmises_2(sigma_y, sigma_y_trial, seff, s, dl, eps_p, deps_p);
    if (cp != 0.0) temp = fmin_value(temp + c.kq * seff * deps_p / (c.density * cp), tm);
  }

  // 9-10. Damage.
  double dmg = H[3], dmg2 = H[4];
  if (c.criterion != 0) {
    const int mode = round_int(parm(M, mat_slot::failure_mode));
    damage_update(c.criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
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

// Up to kJcLanes points without damage, each step of jc_point taken for all
// of them before the next: a point's update is one long chain of dependent
// divisions, square roots and library calls, and the chains of several
// points side by side keep the processor busy while each waits. Every value
// is formed by the same operations as in jc_point, so the results are the
// same to the last bit (the damage step, skipped here, leaves the damage
// values as they are).
constexpr int kJcLanes = 8;

void jc_lanes(JohnsonCookConstants& c, int count, const double* S, const double* D, double* T, double* H,
              std::int64_t history, const MaterialStepValues& step) {
  constexpr int L = kJcLanes;
  const double g = c.g, n = c.n, C = c.C, m = c.m, t0 = c.t0, tm = c.tm, eps0 = c.eps0, cp = c.cp;
  double eps_p[L], rate[L], temp[L], a1[L], b1[L], s[L][6], p[L], theta[L], phi[L], power[L];
  double sigma_y[L], seff[L], dl[L];
  std::int32_t plastic[L];

  // 1-3. Hardening terms, deviatoric trial stress, pressure; 5. the smoothed
  // rate.
  for (int l = 0; l < count; ++l) {
    const double* h = H + history * l;
    eps_p[l] = h[0];
    rate[l] = h[1];
    temp[l] = h[2];
    hardening_terms(c, eps_p[l], h[5], a1[l], b1[l]);
    double de[6];
    material_point::stress_deviator(T + 6 * l, s[l]);
    material_point::strain_deviator(D + 6 * l, de);
    for (int i = 0; i < 6; ++i) s[l][i] += 2.0 * g * de[i];
    const double* e = S + 6 * l;
    const double eps_v = e[0] + e[1] + e[2] - c.heat_expansion * (temp[l] - c.reference_temperature);
    p[l] = -c.k * eps_v;
    if (C != 0.0) {
      const double r = material_point::equivalent_strain_rate(de, step.dt);
      rate[l] = 0.9 * rate[l] + 0.1 * r;
    }
  }
  // 4. Thermal factor.
  for (int l = 0; l < count; ++l) {
    theta[l] = 1.0;
    if (m != 0.0 && temp[l] > t0)
      theta[l] = fmax_value(c.d - c.e * power_of((temp[l] - t0) / (tm - t0), m), c.theta_min);
  }
  // 5. Rate factor.
  for (int l = 0; l < count; ++l) {
    phi[l] = 1.0;
    if (C != 0.0 && rate[l] > eps0) phi[l] = 1.0 + C * std::log(rate[l] / eps0);
  }
  // 6-7. Yield stress and yield check.
  for (int l = 0; l < count; ++l) power[l] = power_of(eps_p[l], n);
  for (int l = 0; l < count; ++l) {
    sigma_y[l] = (a1[l] + b1[l] * power[l]) * theta[l] * phi[l];
    dl[l] = 0.0;
    vonmises_1(g, sigma_y[l], seff[l], s[l], dl[l], plastic[l]);
  }
  // 8. Secant return and heating of the plastic points.
  for (int l = 0; l < count; ++l)
    if (plastic[l] == 1) power[l] = power_of(eps_p[l] + dl[l], n);
  for (int l = 0; l < count; ++l) {
    if (plastic[l] != 1) continue;
    const double sigma_y_trial = theta[l] * phi[l] * (a1[l] + b1[l] * power[l]);
    double deps_p = 0.0;
    vonmises_2(sigma_y[l], sigma_y_trial, seff[l], s[l], dl[l], eps_p[l], deps_p);
    if (cp != 0.0) temp[l] = fmin_value(temp[l] + c.kq * seff[l] * deps_p / (c.density * cp), tm);
  }
  // 11-12. Stress and history.
  for (int l = 0; l < count; ++l) {
    double* t = T + 6 * l;
    for (int i = 0; i < 3; ++i) t[i] = s[l][i] - p[l];
    for (int i = 3; i < 6; ++i) t[i] = s[l][i];
    double* h = H + history * l;
    h[0] = eps_p[l];
    h[1] = rate[l];
    h[2] = temp[l];
    h[6] = sigma_y[l] / phi[l];
  }
}

}  // namespace

void update_mat_jc(const double* S, const double* D, double* T, std::int32_t& nf, double* H, const double* M,
                   const MaterialStepValues& step) {
  JohnsonCookConstants c = jc_constants(M);
  jc_point(c, S, D, T, nf, H, M, step);
}

void update_mat_jc_points(int count, const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                          std::int64_t history, const double* M, const MaterialStepValues& step) {
  JohnsonCookConstants c = jc_constants(M);
  if (c.criterion != 0) {
    for (int q = 0; q < count; ++q) jc_point(c, S + 6 * q, D + 6 * q, T + 6 * q, nf, H + history * q, M, step);
    return;
  }
  for (int q = 0; q < count; q += kJcLanes) {
    jc_lanes(c, std::min(kJcLanes, count - q), S + 6 * q, D + 6 * q, T + 6 * q, H + history * q, history, step);
  }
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
