/*
 * Gives the host its entry points to the two-phase steel model, whose point update is a template
 * in trip_point.h. The initialiser builds the history that the update relies on, using the same
 * flow-stress and thermal-strain functions.
 */
#include "core/materials/trip.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/host_point_env.h"
#include "core/materials/metal_point.h"
#include "core/materials/trip_point.h"

using material_point::parm;
using material_point::round_int;
using metal_point::parameter_or_curve;

namespace {

using trip_point_detail::kMaxFraction;
using trip_point_detail::kMinFraction;

// The time step can be 0 because the thermal strain uses the environment only to read curves.
double thermal_strain(const double* M, int phase, double t_ref, double T) {
  return trip_point_detail::thermal_strain(HostPointEnv{M, 0.0}, M, phase, t_ref, T);
}

}  // namespace

double trip_phase_flow_stress(const double* M, int phase, double T, double eps) {
  return trip_phase_flow_stress_point(M, phase, T, eps);
}

void update_mat_trip(const double* S, const double* D, double* T, double* H, const double* M, double& stiff_g,
                     double& stiff_k, const MaterialStepValues& step) {
  trip_point(S, D, T, H, M, stiff_g, stiff_k, HostPointEnv{M, step.dt});
}

void init_mat_trip(const double* M, const double* T, double* H, double& stiff_g, double& stiff_k) {
  if (H[6] + H[7] == 0.0) {
    H[7] = parm(M, 31);
    H[6] = 1.0 - parm(M, 31);
  }
  // Keeps both fractions off 0, since the update takes the logarithm of f_m and divides by f_a:
  // x_0 = 0 starts as 0.0001 and 0.9999.
  H[7] = std::max(H[7], kMinFraction);
  H[6] = std::min(H[6], kMaxFraction);
  // A point without a temperature of its own starts at the reference
  // temperature of the austenite.
  if (H[4] == 0.0) H[4] = parm(M, 54);
  const double temp = H[4];
  H[5] = temp;
  const double E = parameter_or_curve(M, 2, 33, temp), nu = parameter_or_curve(M, 3, 34, temp);
  const double K = E / (3.0 * (1.0 - 2.0 * nu)), G = E / (2.0 * (1.0 + nu));
  double dev[6];
  material_point::stress_deviator(T, dev);
  // Stores the initial stress as elastic strain, because the update rebuilds the deviator as 2 G
  // times this strain.
  for (int i = 0; i < 6; ++i) H[13 + i] = dev[i] / (2.0 * G);
  H[22] = (T[0] + T[1] + T[2]) / (3.0 * K);
  H[25] = parm(M, 54);
  H[26] = parm(M, 59);
  const double th_a = thermal_strain(M, 1, H[25], temp), th_m = thermal_strain(M, 2, H[26], temp);
  H[24] = 3.0 * parm(M, 24) + th_a - th_m;
  H[19] = H[6] * trip_phase_flow_stress(M, 1, temp, H[0]) + H[7] * trip_phase_flow_stress(M, 2, temp, H[1]);
  // Transformation needs a temperature below this one, so it starts only on further cooling.
  H[21] = temp;
  stiff_g = std::max(stiff_g, G);
  stiff_k = std::max(stiff_k, K);
}
