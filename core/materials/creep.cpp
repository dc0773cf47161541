#include "core/materials/creep.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/material_variables.h"
#include "core/materials/metal_point.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr double kNoCreep = 1.0000000200408773e20;
constexpr int kBisections = 100;
constexpr int kNewtonPasses = 50;


}  // namespace

void update_mat_creep(const double* S, const double* D, double* T, double* H, const double* M, double& stiff_g,
                      double& stiff_k, const MaterialStepValues& step) {
  const double dt = step.dt;
  double eps_p = H[0];
  const double eps_c = H[1];
  double temp = H[3];
  double dmg = H[4], dmg2 = H[5];
  double* e = H + 6;
  const double t_s = H[14];

  // 1-2. Parameters at the temperature, moduli.
  expression_variables[material_variable::temperature] = temp;
  const double E = metal_point::parameter_or_curve(M, 2, 22, temp), nu = metal_point::parameter_or_curve(M, 3, 23, temp);
  const double A = metal_point::parameter_or_curve(M, 7, 27, temp), B = metal_point::parameter_or_curve(M, 8, 28, temp), n = metal_point::parameter_or_curve(M, 9, 29, temp);
  const double c0 = metal_point::parameter_or_curve(M, 10, 30, temp), c1 = metal_point::parameter_or_curve(M, 11, 31, temp), c2 = metal_point::parameter_or_curve(M, 12, 32, temp);
  const double c3 = metal_point::parameter_or_curve(M, 13, 33, temp);
  const int cp_curve = round_int(parm(M, 78));
  const double cp = cp_curve != 0 ? load_curve(cp_curve, temp) : parm(M, mat_slot::heat_capacity);
  const double G = E / (2.0 * (1.0 + nu)), K = E / (3.0 * (1.0 - 2.0 * nu));
  stiff_g = std::max(stiff_g, G);
  stiff_k = std::max(stiff_k, K);

  // 3. Pressure.
  double eps_v = S[0] + S[1] + S[2] + H[13];
  const int expansion_curve = round_int(parm(M, mat_slot::expansion_curve));
  if (expansion_curve != 0) {
    eps_v += 3.0 * (load_curve(expansion_curve, t_s) - load_curve(expansion_curve, temp));
  } else {
    eps_v -= parm(M, mat_slot::heat_expansion) * (temp - t_s);
  }
  const double p = -K * eps_v;

  // 4. Elastic predictor.
  double s[6], de[6];
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) {
    e[i] += de[i];
    s[i] = 2.0 * G * e[i];
  }
  double q = von_mises_deviator(s);
  if (q == 0.0) q = 1.0e-20;

  // 5. Yield stress and creep resistance.
  const double sigma_y = A + B * std::pow(eps_p, n);
  const double sigma_c = std::max(0.5 * c1, c1 + c2 * eps_c + c3 * std::pow(eps_c, parm(M, 14)));

  // 6. Creep increment: bisection on the fraction of the largest increment.
  double d_c = 0.0;
  if (dt > 0.0) {
    double f = 0.99, lo = 0.0, hi = 0.99;
    for (int pass = 0; pass < kBisections; ++pass) {
      d_c = f * q / (3.0 * G);
      const double rate = d_c / dt;
      const double residual = (rate - std::pow((q - 3.0 * G * d_c) / sigma_c, c0)) / std::max(1.0e-9, rate);
      if (residual > 0.0) {
        hi = f;
      } else {
        lo = f;
      }
      f = 0.5 * (lo + hi);
      if (std::fabs(residual) <= 1.0e-4) break;
    }
  }

  // 7. Creep relaxation.
  const double r_c = 1.0 - d_c * 3.0 * G / q;
  const double q_c = q * r_c;

  // 8. Plasticity above the yield stress: Newton on the fraction of the
  // perfectly plastic increment.
  double d_p = 0.0, r_p = 1.0;
  if (q_c > sigma_y) {
    const double over = q_c - sigma_y, d_max = over / (3.0 * G);
    double x = 1.0;
    for (int pass = 0; pass < kNewtonPasses; ++pass) {
      const double ep1 = eps_p + x * d_max;
      const double f = A + B * std::pow(ep1, n) - q_c + x * over;
      const double slope = B * n * std::pow(ep1, n - 1.0) * d_max + over;
      double next = x - f / slope;
      if (next < 0.0) next = 1.0e-4;
      const bool done = std::fabs(f) <= 0.001 * sigma_y || next == x;
      x = next;
      if (done) break;
    }
    d_p = x * d_max;
    eps_p += d_p;
    r_p = (q_c - x * over) / q_c;
    q = q_c * r_p;
  } else {
    q = q_c;
  }

  // 9. Deviator and elastic strain relax together.
  const double scale = r_c * r_p;
  for (int i = 0; i < 6; ++i) {
    s[i] *= scale;
    e[i] *= scale;
  }

  // 10. Damage (carried only).
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  if (criterion != 0) {
    double rate = 0.0;
    damage_update(criterion, round_int(parm(M, mat_slot::failure_mode)), M + (mat_slot::damage_references - 1),
                  M + (mat_slot::damage_parameters - 1), dmg, dmg2, s, q, p, S, eps_p, d_p, rate, temp, eps_v,
                  kIdentityDirections, dt);
  }

  // 11-13. Stress, heating and history.
  metal_point::stress_from(s, p, T);
  if (cp != 0.0) temp += parm(M, mat_slot::work_conversion) * (d_c + d_p) * q / (parm(M, mat_slot::density) * cp);
  H[0] = eps_p;
  H[1] = eps_c + d_c;
  H[2] = q;
  H[3] = temp;
  H[4] = dmg;
  H[5] = dmg2;
  H[12] = sigma_y;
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
