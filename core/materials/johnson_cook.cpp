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
// The points' data are first gathered into arrays of one value per lane
// (lanes past `count` repeat the first point, so every lane holds a real
// point and a test over all lanes is a test over the points), and every
// step is a loop of fixed length over the lanes, with selections in place
// of branches, which the compiler vectorises. Every value is formed by the
// same operations as in jc_point, so the results are the same to the last
// bit (the damage step, skipped here, leaves the damage values as they
// are). A power whose result no point uses is not evaluated: the thermal
// power when no point is above the reference temperature, the trial power
// when no point yields.
constexpr int kJcLanes = 8;

// Whether every lane's flag is set.
inline bool all_lanes(const double* flag) {
  double all = 1.0;
  for (int l = 0; l < kJcLanes; ++l) all = flag[l] != 0.0 ? all : 0.0;
  return all != 0.0;
}

// x_l^e of all kJcLanes lanes: the fast form (loops of fixed length, which
// the compiler vectorises), then pow where it does not apply.
inline void power_lanes(const double* x, double e, double* out) {
  double value[kJcLanes], usable[kJcLanes];
  for (int l = 0; l < kJcLanes; ++l) {
    bool ok;
    value[l] = jc_power_fast(x[l], e, ok);
    usable[l] = ok ? 1.0 : 0.0;  // a flag of the lanes' width
  }
  for (int l = 0; l < kJcLanes; ++l) out[l] = value[l];
  if (!all_lanes(usable))
    for (int l = 0; l < kJcLanes; ++l)
      if (usable[l] == 0.0) out[l] = std::pow(x[l], e);
}

// Whether any lane's flag is set.
inline bool any_lane(const double* flag) {
  double any = 0.0;
  for (int l = 0; l < kJcLanes; ++l) any = flag[l] != 0.0 ? 1.0 : any;
  return any != 0.0;
}

// On a processor with AVX2 the lane loops run four points per instruction
// (the same IEEE operations, so the same results).
[[gnu::flatten, QUENTAR_TARGET_CLONES]] void jc_lanes(JohnsonCookConstants& c, int count, const double* S,
                                                      const double* D, double* T, double* H, std::int64_t history,
                                                      const MaterialStepValues& step) {
  constexpr int L = kJcLanes;
  const double g = c.g, n = c.n, C = c.C, m = c.m, t0 = c.t0, tm = c.tm, eps0 = c.eps0, cp = c.cp;
  const double A = c.A, B = c.B, eps_t = c.eps_t, dt = step.dt;
  // The point data, one value per lane: history, last stress, increment,
  // volumetric strain.
  double eps_p[L], rate[L], temp[L], a_p[L], t[6][L], d[6][L], ev[L];
  const auto gather = [&](int l, int q) {
    const double* h = H + history * q;
    eps_p[l] = h[0];
    rate[l] = h[1];
    temp[l] = h[2];
    a_p[l] = h[5];
    for (int i = 0; i < 6; ++i) t[i][l] = T[6 * q + i];
    for (int i = 0; i < 6; ++i) d[i][l] = D[6 * q + i];
    const double* e = S + 6 * q;
    ev[l] = e[0] + e[1] + e[2];
  };
  if (count == L) {
    for (int l = 0; l < L; ++l) gather(l, l);
  } else {
    for (int l = 0; l < L; ++l) gather(l, l < count ? l : 0);
  }

  // 1. Hardening terms (hardening_terms lane by lane).
  double a1[L], b1[L], lowered[L];
  for (int l = 0; l < L; ++l) lowered[l] = (eps_p[l] < eps_t) & (a_p[l] < A) ? 1.0 : 0.0;
  if (any_lane(lowered)) {
    if (!c.eps_t_power_set) {
      c.eps_t_power = power_of(c.eps_t, c.n);
      c.eps_t_power_set = true;
    }
    const double eps_t_power = c.eps_t_power;
    for (int l = 0; l < L; ++l) {
      const double b_lowered = B + (A - a_p[l]) / eps_t_power;
      a1[l] = lowered[l] != 0.0 ? a_p[l] : A;
      b1[l] = lowered[l] != 0.0 ? b_lowered : B;
    }
  } else {
    for (int l = 0; l < L; ++l) {
      a1[l] = A;
      b1[l] = B;
    }
  }

  // 2-3. Deviatoric trial stress; pressure from the total strain; 5. the
  // smoothed rate.
  double s[6][L], de[6][L], p[L];
  for (int l = 0; l < L; ++l) {
    double tl[6], dl[6], sl[6], el[6];
    for (int i = 0; i < 6; ++i) tl[i] = t[i][l];
    for (int i = 0; i < 6; ++i) dl[i] = d[i][l];
    material_point::stress_deviator(tl, sl);
    material_point::strain_deviator(dl, el);
    for (int i = 0; i < 6; ++i) s[i][l] = sl[i] + 2.0 * g * el[i];
    for (int i = 0; i < 6; ++i) de[i][l] = el[i];
    const double eps_v = ev[l] - c.heat_expansion * (temp[l] - c.reference_temperature);
    p[l] = -c.k * eps_v;
  }
  if (C != 0.0) {
    for (int l = 0; l < L; ++l) {
      double el[6];
      for (int i = 0; i < 6; ++i) el[i] = de[i][l];
      const double r = material_point::equivalent_strain_rate(el, dt);
      rate[l] = 0.9 * rate[l] + 0.1 * r;
    }
  }
  // 4. Thermal factor (1 at and below the reference temperature).
  double theta[L], power[L];
  for (int l = 0; l < L; ++l) theta[l] = 1.0;
  if (m != 0.0) {
    double ratio[L], hot[L];
    for (int l = 0; l < L; ++l) hot[l] = temp[l] > t0 ? 1.0 : 0.0;
    if (any_lane(hot)) {
      for (int l = 0; l < L; ++l) ratio[l] = (temp[l] - t0) / (tm - t0);
      power_lanes(ratio, m, power);
      for (int l = 0; l < L; ++l) {
        const double softened = fmax_value(c.d - c.e * power[l], c.theta_min);
        theta[l] = hot[l] != 0.0 ? softened : 1.0;
      }
    }
  }
  // 5. Rate factor.
  double phi[L];
  for (int l = 0; l < L; ++l) phi[l] = 1.0;
  if (C != 0.0) {
    double ratio[L], log_rate[L], usable[L];
    for (int l = 0; l < L; ++l) ratio[l] = rate[l] / eps0;
    for (int l = 0; l < L; ++l) {
      bool ok;
      log_rate[l] = jc_log_fast(ratio[l], ok);
      usable[l] = ok ? 1.0 : 0.0;
    }
    if (!all_lanes(usable))
      for (int l = 0; l < L; ++l)
        if (usable[l] == 0.0) log_rate[l] = std::log(ratio[l]);
    for (int l = 0; l < L; ++l) {
      const double fast = 1.0 + C * log_rate[l];
      phi[l] = rate[l] > eps0 ? fast : 1.0;
    }
  }
  // 6-7. Yield stress and yield check (vonmises_1 lane by lane).
  double sigma_y[L], seff[L], dl[L], plastic[L];
  power_lanes(eps_p, n, power);
  for (int l = 0; l < L; ++l) {
    sigma_y[l] = floored_flow_stress((a1[l] + b1[l] * power[l]) * theta[l] * phi[l]);
    double sl[6];
    for (int i = 0; i < 6; ++i) sl[i] = s[i][l];
    seff[l] = von_mises_deviator(sl);
    plastic[l] = seff[l] > yield_detail::kYieldTolerance * sigma_y[l] ? 1.0 : 0.0;
    const double dep1 = (seff[l] - sigma_y[l]) / (3.0 * g);
    dl[l] = plastic[l] != 0.0 ? dep1 : 0.0;
  }
  // 8. Secant return (vonmises_2 lane by lane, its fmax as std::fmax takes
  // it) and heating of the plastic points.
  if (any_lane(plastic)) {
    double trial_strain[L];
    for (int l = 0; l < L; ++l) trial_strain[l] = eps_p[l] + dl[l];
    power_lanes(trial_strain, n, power);
    for (int l = 0; l < L; ++l) {
      const double sigma_y_trial = floored_flow_stress(theta[l] * phi[l] * (a1[l] + b1[l] * power[l]));
      const double x = seff[l] - sigma_y[l];
      const double secant = sigma_y_trial + x - sigma_y[l], half = 0.5 * x;
      const double denominator = (secant > half || half != half) ? secant : half;
      const double rho = x / denominator;
      const double deps_p = dl[l] * rho;
      const double f = floored_flow_stress((seff[l] - x * rho) / seff[l]);
      const bool yields = plastic[l] != 0.0;
      eps_p[l] = yields ? eps_p[l] + deps_p : eps_p[l];
      for (int i = 0; i < 6; ++i) s[i][l] = yields ? s[i][l] * f : s[i][l];
      const double seff_return = seff[l] * f;
      const double heated = fmin_value(temp[l] + c.kq * seff_return * deps_p / (c.density * cp), tm);
      if (cp != 0.0) temp[l] = yields ? heated : temp[l];
    }
  }
  // 11-12. Stress and history.
  double sigma_rate_free[L];
  for (int l = 0; l < L; ++l) sigma_rate_free[l] = sigma_y[l] / phi[l];
  for (int l = 0; l < count; ++l) {
    double* tl = T + 6 * l;
    for (int i = 0; i < 3; ++i) tl[i] = s[i][l] - p[l];
    for (int i = 3; i < 6; ++i) tl[i] = s[i][l];
    double* h = H + history * l;
    h[0] = eps_p[l];
    h[1] = rate[l];
    h[2] = temp[l];
    h[6] = sigma_rate_free[l];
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
