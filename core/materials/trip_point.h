// The point update of the TRIP steel (MAT_TRIP) shared by the host model
// (trip.cpp) and the device kernel of the GPU layer: two phases with their
// thermal data and curves, the martensite transformation on cooling from
// the transformation curve (record position 27), the mixture flow stress
// with its plastic return and the transformation plasticity below yield
// (bounded bisection).
#pragma once

#include <cmath>
#include <cstdint>

#include "core/extensions/user_helpers.h"
#include "core/materials/material_point.h"
#include "core/materials/metal_point.h"
#include "core/database/host_device.h"
#include "core/mesh/tensor_math.h"

namespace trip_point_detail {

inline constexpr double kMinFraction = 1.0e-4;
inline constexpr double kMaxFraction = 0.9999;
inline constexpr int kBisections = 100;

// Record slots of a phase's thermal block (phase 1 or 2).
struct ThermalSlots {
  int expansion, capacity, conductivity, conversion, reference;
  int capacity_curve, conductivity_curve, expansion_curve;
};
// The slots of phase index 0 (austenite) or 1 (martensite).
QGPU_HD inline ThermalSlots phase_thermal(int index) {
  return index == 0 ? ThermalSlots{50, 51, 52, 53, 54, 61, 62, 63} : ThermalSlots{55, 56, 57, 58, 59, 65, 66, 67};
}

// Volumetric thermal strain of a phase between T_ref and T.
template <class Env>
QGPU_HD inline double thermal_strain(const Env& env, const double* M, int phase, double t_ref, double T) {
  using material_point::parm;
  const ThermalSlots t = phase_thermal(phase - 1);
  const int curve = material_point::round_int(parm(M, t.expansion_curve));
  if (curve != 0) return 3.0 * (env.curve(curve, T) - env.curve(curve, t_ref));
  return (T - t_ref) * parm(M, t.expansion);
}

QGPU_HD inline double saturation_form(double a, double b, double alpha, double T) {
  return std::asinh(std::exp(b + a / T)) / alpha;
}

}  // namespace trip_point_detail

// Flow stress of phase 1 (austenite) or 2 (martensite) at temperature T and
// the phase's plastic strain eps.
QGPU_HD inline double trip_phase_flow_stress_point(const double* M, int phase, double T, double eps) {
  using material_point::parm;
  using trip_point_detail::saturation_form;
  const int b = phase == 1 ? 7 : 15;
  const double s0 = saturation_form(parm(M, b), parm(M, b + 1), parm(M, b + 2), T);
  const double ss = saturation_form(parm(M, b + 3), parm(M, b + 4), parm(M, b + 5), T);
  const double k = parm(M, b + 6) + parm(M, b + 7) / T;
  return std::sqrt(ss * ss - (ss * ss - s0 * s0) * std::exp(-k * eps));
}

// One point: S total strain, D strain increment, T stress (in/out), H
// history (27 values), M the material record; stiff_g and stiff_k take the
// larger of themselves and the point's shear and bulk modulus.
template <class Env>
QGPU_HD inline void trip_point(const double* S, const double* D, double* T, double* H, const double* M,
                               double& stiff_g, double& stiff_k, const Env& env) {
  using material_point::larger;
  using material_point::parm;
  using material_point::round_int;
  using material_point::smaller;
  using namespace trip_point_detail;
  double eps1 = H[0], eps2 = H[1];
  double temp = H[4];
  const double t_prev = H[5];
  double f_a = H[6], f_m = H[7];
  double* e = H + 13;
  const double rho = parm(M, mat_slot::density);
  const double x0 = parm(M, 31), cmpdff = parm(M, 24), latent = parm(M, 28);

  // 1. Thermal values of the phases and of the mixture, elastic constants.
  double values[2][5];
  for (int phase = 0; phase < 2; ++phase) {
    const ThermalSlots t = phase_thermal(phase);
    values[phase][0] = metal_point::parameter_or_curve(env, M, t.capacity, t.capacity_curve, temp);
    values[phase][1] = parm(M, t.expansion);
    values[phase][2] = metal_point::parameter_or_curve(env, M, t.conductivity, t.conductivity_curve, temp);
    values[phase][3] = parm(M, t.conversion);
    values[phase][4] = parm(M, t.reference);
  }
  double mix[5];
  for (int i = 0; i < 5; ++i) mix[i] = f_a * values[0][i] + f_m * values[1][i];
  const double E = metal_point::parameter_or_curve(env, M, 2, 33, temp), nu = metal_point::parameter_or_curve(env, M, 3, 34, temp);
  const double K = E / (3.0 * (1.0 - 2.0 * nu)), G = E / (2.0 * (1.0 + nu));

  // 2. Trial deviator from the elastic deviatoric strain.
  double s[6], old_dev[6], de[6];
  material_point::stress_deviator(T, old_dev);
  const double sigma_old = von_mises_deviator(old_dev);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) {
    e[i] += de[i];
    s[i] = 2.0 * G * e[i];
  }

  // 3. Pressure with the thermal and transformation strains.
  const double th_a = thermal_strain(env, M, 1, H[25], temp), th_m = thermal_strain(env, M, 2, H[26], temp);
  const double eps_v = S[0] + S[1] + S[2];
  const double p = -K * (eps_v + H[22] - (f_m - x0) * H[24] - th_a * f_a - th_m * f_m);

  // 4. Transformation on cooling below M_s and below the lowest temperature.
  const double f_m_old = f_m;
  double df = 0.0;
  const double t_low = H[21];
  if (temp <= parm(M, 23) && temp < t_low) {
    const double g = env.curve(round_int(parm(M, 27)), temp);
    const double f_eq = 1.0 / (parm(M, 25) * std::pow(g, -parm(M, 26)) + 1.0);
    const double c = rho * mix[0];
    double f_new = f_eq;
    if (f_m != f_eq) {
      const double r = (t_low - temp) / (f_m - f_eq);
      const double denominator = r * c - latent;
      if (denominator != 0.0) f_new = (f_eq * c * r - f_m * latent) / denominator;
    }
    f_new = material_point::clamped(f_new, kMinFraction, kMaxFraction);
    df = f_new - f_m;
    if (c != 0.0) temp += latent * df / c;
    f_m = f_new;
    f_a = 1.0 - f_new;
  }

  // 5. Phase-2 strain shift for the new martensite.
  const double q = std::log(f_m / (f_m - df));
  double shift = -(eps2 - H[3]) * q / (1.0 + q);

  // 6. Mixture flow stress and the yield test.
  const double s1 = trip_phase_flow_stress_point(M, 1, temp, eps1), s2 = trip_phase_flow_stress_point(M, 2, temp, eps2);
  const double sigma_y = floored_flow_stress(f_a * s1 + f_m * s2);
  double se = 0.0, dlam0 = 0.0, dep = 0.0, factor = 1.0;
  std::int32_t yielding = 0;
  vonmises_1(G, sigma_y, se, s, dlam0, yielding);
  const double c_mix = rho * mix[0];
  if (yielding == 1) {
    // 7. Plastic step of the austenite.
    const double h2 = (trip_phase_flow_stress_point(M, 2, temp, eps2 + dlam0) - s2) / dlam0;
    const double h1 = (trip_phase_flow_stress_point(M, 1, temp, eps1 + dlam0) - s1) / dlam0;
    const double root = std::sqrt(2.0 / 3.0);
    dep = root * (se - f_m * shift * h2 - sigma_y) /
          (std::sqrt(6.0) * G + root * (h2 * f_m / (1.0 + q) + h1 * f_a));
    factor = 1.0 / (1.0 + 3.0 * G * dep / se);
    shift += dep / (1.0 + q);
    if (c_mix != 0.0) temp += factor * dep * se / c_mix;
    eps1 += dep;
  } else if (sigma_old > 0.0 && se > 0.0 && smaller(f_a, f_m) > 0.001) {
    // 8. Transformation plasticity below yield: bisection on a stress scale.
    const double a_th = std::fabs(2.0 * (values[0][1] - values[1][1]) * f_m * (temp - t_prev) * std::log(f_m));
    const double a_tr = 2.0 * cmpdff * (f_m * (1.0 - std::log(f_m)) - f_m_old * (1.0 - std::log(f_m_old)));
    const int b = 7;
    const double s10 = saturation_form(parm(M, b), parm(M, b + 1), parm(M, b + 2), temp);
    const double s1s = saturation_form(parm(M, b + 3), parm(M, b + 4), parm(M, b + 5), temp);
    const double k1 = parm(M, 13) + parm(M, 14) / temp;
    const double h1 = k1 * (s1s * s1s - s10 * s10) * std::exp(-k1 * eps1) / (2.0 * s1);
    double lo = 0.0, hi = 1.0, d = static_cast<double>(0.99f), s1c = s1, inc = 0.0;
    for (int pass = 0; pass < kBisections; ++pass) {
      const double x = d * se;
      const double ratio = x / sigma_y;
      const double phi = ratio <= 0.5 ? 1.0 : 1.0 + 3.5 * (ratio - 0.5);
      inc = x * (larger(0.0, (x - sigma_old) * f_a / E) + a_th + phi * a_tr) / s1c;
      const double r = ((1.0 - d) * se - 3.0 * G * inc) / se;
      s1c = s1 + h1 * inc / f_a;
      if (std::fabs(r) < 1.0e-8) break;
      if (r < 0.0) {
        hi = d;
      } else {
        lo = d;
      }
      d = 0.5 * (lo + hi);
    }
    factor = d;
    dep = inc;
    eps1 += inc / f_a;
  }

  // 9. Strains, stress and history.
  for (int i = 0; i < 6; ++i) {
    s[i] *= factor;
    e[i] *= factor;
  }
  eps2 = larger(0.0, eps2 + shift);
  metal_point::stress_from(s, p, T);
  H[0] = eps1;
  H[1] = eps2;
  H[2] = dep;
  H[3] = shift;
  H[4] = temp;
  H[5] = temp;
  H[6] = f_a;
  H[7] = f_m;
  for (int i = 0; i < 5; ++i) H[8 + i] = mix[i];
  H[19] = sigma_y;
  H[20] = f_a * eps1 + f_m * eps2;
  H[21] = smaller(temp, t_low);
  stiff_g = larger(stiff_g, G);
  stiff_k = larger(stiff_k, K);
}
