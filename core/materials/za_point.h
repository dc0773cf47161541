// The point update of the Zerilli-Armstrong material (MAT_ZA) shared by the
// host model (zerilli_armstrong.cpp) and the device kernel of the GPU layer:
// elastic constants from their temperature curves, the rate-dependent
// radial return and adiabatic heating, the damage step of the caller's
// environment (see host_point_env.h).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/extensions/user_helpers.h"
#include "core/materials/material_point.h"
#include "core/materials/metal_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

namespace za_point {
// When the passes run out, the last estimate is used and no error is raised.
inline constexpr int kPasses = 100;
inline constexpr double kTolerance = 0.001;
}  // namespace za_point

// The rate-dependent return of a yielding point (see za_radial_return).
QGPU_HD inline void za_radial_return_point(double G, double* s, double& se, double C0, double B, double B0, double K, double n,
                      double alpha_0, double alpha_1, double beta_0, double beta_1, double e0, double T, double& ep,
                      double& h, double& dep, double dt) {
  // Needs dt > 0; za_point_update passes 1e-20 for a step without time.
  double upper = h / dt;  // the perfectly plastic rate bounds the search
  double rate = upper;
  double lower = 1.0e-20;
  double w = 0.0, L = 0.0, M = 0.0;
  double dep_k = h;
  const double hn = std::pow(ep, n);
  const double root = std::sqrt(ep);
  for (int pass = 0; pass < za_point::kPasses; ++pass) {
    // Rates below e0 are raised to it, so the logarithm is never negative and slow loading gets
    // the rate-free flow stress.
    const double lnq = std::log(material_point::larger(1.0, rate / e0));
    const double a1 = C0 + B * std::exp(-(beta_0 - beta_1 * lnq) * T);
    const double a2 = std::exp(-(alpha_0 - alpha_1 * lnq) * T);
    const double sy = floored_flow_stress(K * hn + a1 + B0 * a2 * root);
    double change;
    if (sy <= se) {
      L = se - sy;
      const double y = L / (3.0 * G);
      h = y;
      // Flow stress after hardening over the current increment estimate. With L = 30, 3G = 300 and
      // 10 of hardening, R = 40 and M = 0.75, so the increment drops from 0.1 to 0.075. The bound
      // 0.5 L keeps M at 2 or less when the material softens.
      const double sy_next = floored_flow_stress(K * std::pow(ep + dep_k, n) + a1 + B0 * a2 * std::sqrt(ep + dep_k));
      const double R = material_point::larger(sy_next - sy + L, 0.5 * L);
      M = R > 0.0 ? L / R : 0.0;
      const double next = y * M / dt;
      // The bracket becomes the interval between the old and the new rate, and the weight leans
      // towards the new one: from rate 100 and next 60 the search goes on at 0.9 * 60 + 0.1 * 100
      // = 64.
      if (next < rate) {
        w = 0.9;
        lower = material_point::larger(lower, next);
        upper = material_point::smaller(upper, rate);
      }
      if (next > rate) {
        w = 0.1;
        lower = material_point::larger(lower, rate);
        upper = material_point::smaller(upper, next);
      }
      change = std::fabs(next / rate - 1.0);
      rate = lower * w + (1.0 - w) * upper;
      dep_k = dt * rate;
    } else {
      // The flow stress at this rate exceeds the trial stress, so the rate is too high. It becomes
      // the upper bound at most, the search jumps close to the lower bound, and change = 1 forces
      // another pass.
      upper = material_point::smaller(upper, rate);
      change = 1.0;
      rate = 0.9 * lower + 0.1 * upper;
    }
    if (change <= za_point::kTolerance) break;
  }
  dep = dep_k;
  ep += dep;
  // M * L is the stress drop 3G times the plastic increment. With se = 130, L = 30 and M = 0.75
  // the drop is 22.5, so s and se shrink by 107.5 / 130.
  const double Q = floored_flow_stress((se - material_point::larger(0.0, M) * L) / se);
  for (int i = 0; i < 6; ++i) s[i] *= Q;
  se *= Q;
}

template <class Env>
QGPU_HD inline void za_point_update(const double* S, const double* D, double* T, double* H, const double* M,
                                    std::int32_t& nf, double step_dt, const Env& env) {
  using material_point::parm;
  using material_point::round_int;
  double eps_p = H[0];
  double sigma_y = H[1];
  double temp = H[2];
  double dmg = H[3], dmg2 = H[4];
  const double dt = step_dt > 0.0 ? step_dt : 1.0e-20;

  // 1. Elastic constants at the point temperature.
  const double E = metal_point::parameter_or_curve(env, M, 2, 31, temp);
  // Both constants use the temperature at the start of the step; heating in this step affects them
  // only in the next one.
  const double nu = metal_point::parameter_or_curve(env, M, 3, 32, temp);
  const double K = E / (3.0 * (1.0 - 2.0 * nu));
  const double G = E / (2.0 * (1.0 + nu));

  // 2. Pressure from the total strain less the thermal strain.
  const double eps_v = S[0] + S[1] + S[2];
  const double p = -K * (eps_v - parm(M, mat_slot::heat_expansion) *
                                     (temp - parm(M, mat_slot::reference_temperature)));

  // 3. Deviatoric trial stress.
  double s[6], de[6];
  // Only the deviator of the old stress is carried on, since the pressure is computed afresh from
  // the total strain. A changed G therefore acts on the new increment alone.
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * G * de[i];

  // 4-5. Yield test and the rate-dependent return.
  double se = 0.0, dlam0 = 0.0, dlam = 0.0;
  std::int32_t yielding = 0;
  // The test uses the stored rate-free flow stress; the strain rate enters only in the return.
  vonmises_1(G, sigma_y, se, s, dlam0, yielding);
  if (yielding == 1) {
    const double C0 = parm(M, 30), CK = parm(M, 10), n = parm(M, 11), B = parm(M, 12), B0 = parm(M, 13);
    const double a0 = parm(M, 15), a1 = parm(M, 16), b0 = parm(M, 17), b1 = parm(M, 18), e0 = parm(M, 19);
    const double G0 = parm(M, mat_slot::shear_modulus);
    const double ep1 = eps_p + dlam0;
    // Secant hardening of the rate-free flow stress over the perfectly plastic increment, taken
    // before the return changes eps_p and the heating changes temp. A rise from 400 to 420 over
    // 0.01 gives 2000, so a final increment of 0.004 stores 408.
    const double slope = ((CK * std::pow(ep1, n) + C0) * G / G0 + B * std::exp(-b0 * temp) +
                          B0 * std::sqrt(ep1) * std::exp(-a0 * temp) - sigma_y) /
                         dlam0;
    double h = dlam0;
    za_radial_return_point(G, s, se, C0, B, B0, CK, n, a0, a1, b0, b1, e0, temp, eps_p, h, dlam, dt);
    const double heat = parm(M, mat_slot::density) * parm(M, mat_slot::heat_capacity);
    // Uses the returned stress, not the trial stress; a zero density or heat capacity turns
    // heating off.
    if (heat != 0.0) temp += parm(M, mat_slot::work_conversion) * se * dlam / heat;
    sigma_y = floored_flow_stress(sigma_y + slope * dlam);
  }

  // 6-7. Damage and failure.
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  // A fully damaged point skips further damage steps unless the failure mode is 2 or more.
  if (criterion != 0 && (dmg < 1.0 || mode >= 2)) {
    se = von_mises_deviator(s);
    double rate = dlam / dt;
    const double axes[9] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
    env.damage(dmg, dmg2, s, se, p, S, eps_p, dlam, rate, temp, eps_v, axes);
  }
  // Has to run before the stress is assembled so that its effect on s reaches T in the same step.
  metal_point::fail_by_damage(s, dmg, mode, nf);

  // Stress and history.
  metal_point::stress_from(s, p, T);
  H[0] = eps_p;
  H[1] = sigma_y;
  H[2] = temp;
  H[3] = dmg;
  H[4] = dmg2;
}

