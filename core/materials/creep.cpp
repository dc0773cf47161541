/*
 * Adapts the shared creep point update to the host run and sets up a point before its first step.
 * Set-up writes defaults into the material record and seeds the elastic strain, volumetric offset
 * and stress-free temperature in the history, all of which the update reads back, so it must run
 * first.
 */
#include "core/materials/creep.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/material_variables.h"
#include "core/materials/creep_point.h"
#include "core/materials/host_point_env.h"
#include "core/materials/metal_point.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr double kNoCreep = 1.0000000200408773e20;


}  // namespace

void update_mat_creep(const double* S, const double* D, double* T, double* H, const double* M, double& stiff_g,
                      double& stiff_k, const MaterialStepValues& step) {
  creep_point(S, D, T, H, M, stiff_g, stiff_k, step.dt, HostPointEnv{M, step.dt});
}

void init_mat_creep(double* M, double* T, double* H) {
  const double t_ref = M[mat_slot::reference_temperature - 1];
  // A point without a temperature of its own starts at the reference temperature.
  if (H[3] == 0.0) H[3] = t_ref;
  const double temp = H[3];
  const double t_s = t_ref != 0.0 ? t_ref : temp;
  expression_variables[material_variable::temperature] = temp;
  const double A = metal_point::parameter_or_curve(M, 7, 27, temp), B = metal_point::parameter_or_curve(M, 8, 28, temp), n = metal_point::parameter_or_curve(M, 9, 29, temp);
  const double E = metal_point::parameter_or_curve(M, 2, 22, temp), nu = metal_point::parameter_or_curve(M, 3, 23, temp);
  if (M[10 - 1] == 0.0 && M[30 - 1] == 0.0) M[10 - 1] = 1.0;
  // With neither constant nor curve given, the resistance is so large that the power law yields
  // practically no creep. The default is written to the record, where the update finds it.
  if (M[11 - 1] == 0.0 && M[31 - 1] == 0.0) M[11 - 1] = kNoCreep;
  if (M[14 - 1] == 0.0) M[14 - 1] = 2.0;
  const double K = E / (3.0 * (1.0 - 2.0 * nu)), two_g = E / (1.0 + nu);
  if (von_mises_deviator(T) != 0.0) {
    const double e1 = (T[0] - nu * (T[1] + T[2])) / E;
    const double e2 = (T[1] - nu * (T[0] + T[2])) / E;
    const double e3 = (T[2] - nu * (T[0] + T[1])) / E;
    const double ev = e1 + e2 + e3;
    H[6] = e1 - ev / 3.0;
    H[7] = e2 - ev / 3.0;
    H[8] = e3 - ev / 3.0;
    for (int i = 3; i < 6; ++i) H[6 + i] = T[i] / two_g;
    // The update adds this offset to the strain trace, so zero strain reproduces the initial mean
    // stress: T = (300, 0, 0), E = 200000, nu = 0.3 give ev = 0.0006, K = 166667 and a mean stress
    // of 100.
    H[13] = ev;
  } else {
    const double thermal = -M[mat_slot::heat_expansion - 1] * (temp - t_s) * K;
    for (int i = 0; i < 3; ++i) T[i] = thermal;
    for (int i = 6; i < 12; ++i) H[i] = 0.0;
    H[13] = 0.0;
  }
  H[14] = t_s;
  H[12] = A + B * std::pow(H[0], n);
}
