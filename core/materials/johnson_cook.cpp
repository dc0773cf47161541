#include "core/materials/johnson_cook.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "core/elements/kernel_support.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/jc_point.h"

using material_point::fmax_value;
using material_point::fmin_value;
using material_point::parm;
using material_point::round_int;

namespace {

// The host damage step of a point: the material's criterion through the
// damage routine.
struct HostJcDamage {
  const JohnsonCookConstants& c;
  const double* M;
  double dt;
  void operator()(double& dmg, double& dmg2, const double* s, double& seff, double p, const double* S, double eps_p,
                  double deps_p, double& rate, double temp, double eps_v) const {
    damage_update(c.criterion, c.mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  dmg, dmg2, s, seff, p, S, eps_p, deps_p, rate, temp, eps_v, kIdentityDirections, dt);
  }
};

void jc_point(JohnsonCookConstants& c, const double* S, const double* D, double* T, std::int32_t& nf, double* H,
              const double* M, const MaterialStepValues& step) {
  johnson_cook_point(c, S, D, T, nf, H, step.dt, HostJcDamage{c, M, step.dt});
}

// Up to kJcLanes points without damage, each step of jc_point taken for all
// of them before the next: a point's update is one long chain of dependent
// divisions, square roots, powers and a logarithm, and the chains of
// several points side by side keep the processor busy while each waits.
// Every value is formed by the same operations as in jc_point, so the
// results are the same to the last bit (the damage step, skipped here,
// leaves the damage values as they are).
constexpr int kJcLanes = 8;

// x_l^e of the first count lanes: the fast form in all kJcLanes lanes
// (loops of fixed length, which the compiler vectorises; unused lanes take
// 1), then pow where it does not apply.
inline void power_lanes(int count, const double* x, double e, double* out) {
  double xl[kJcLanes], value[kJcLanes], usable[kJcLanes];
  for (int l = 0; l < kJcLanes; ++l) xl[l] = l < count ? x[l] : 1.0;
  for (int l = 0; l < kJcLanes; ++l) {
    bool ok;
    value[l] = jc_power_fast(xl[l], e, ok);
    usable[l] = ok ? 1.0 : 0.0;  // a flag of the lanes' width
  }
  for (int l = 0; l < count; ++l) out[l] = usable[l] != 0.0 ? value[l] : std::pow(x[l], e);
}

// On a processor with AVX2 the lane loops run four points per instruction
// (the same IEEE operations, so the same results).
[[gnu::flatten, QUENTAR_TARGET_CLONES]] void jc_lanes(JohnsonCookConstants& c, int count, const double* S,
                                                      const double* D, double* T, double* H, std::int64_t history,
                                                      const MaterialStepValues& step) {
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
  if (m != 0.0) {
    double ratio[L];
    for (int l = 0; l < count; ++l) ratio[l] = (temp[l] - t0) / (tm - t0);
    power_lanes(count, ratio, m, power);
    for (int l = 0; l < count; ++l) theta[l] = temp[l] > t0 ? fmax_value(c.d - c.e * power[l], c.theta_min) : 1.0;
  } else {
    for (int l = 0; l < count; ++l) theta[l] = 1.0;
  }
  // 5. Rate factor.
  for (int l = 0; l < count; ++l) phi[l] = 1.0;
  if (C != 0.0) {
    double ratio[L], log_rate[L], usable[L];
    for (int l = 0; l < L; ++l) ratio[l] = l < count ? rate[l] / eps0 : 1.0;
    for (int l = 0; l < L; ++l) {
      bool ok;
      log_rate[l] = jc_log_fast(ratio[l], ok);
      usable[l] = ok ? 1.0 : 0.0;
    }
    for (int l = 0; l < count; ++l)
      if (rate[l] > eps0) phi[l] = 1.0 + C * (usable[l] != 0.0 ? log_rate[l] : std::log(ratio[l]));
  }
  // 6-7. Yield stress and yield check.
  power_lanes(count, eps_p, n, power);
  for (int l = 0; l < count; ++l) {
    sigma_y[l] = (a1[l] + b1[l] * power[l]) * theta[l] * phi[l];
    dl[l] = 0.0;
    vonmises_1(g, sigma_y[l], seff[l], s[l], dl[l], plastic[l]);
  }
  // 8. Secant return and heating of the plastic points (the power of the
  // elastic points, whose dl is 0, is not used).
  double trial_strain[L];
  for (int l = 0; l < count; ++l) trial_strain[l] = eps_p[l] + dl[l];
  power_lanes(count, trial_strain, n, power);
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
