#include "core/materials/metal.h"

#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/material_variables.h"
#include "core/materials/stress_update.h"
#include "core/mesh/eigen_polar.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"

using material_point::parm;
using material_point::round_int;

namespace {

constexpr int kVarPressure = material_variable::pressure;
constexpr int kVarPlasticStrain = material_variable::plastic_strain;
constexpr int kVarInitialYield = material_variable::initial_yield;
constexpr int kVarTemperature = material_variable::temperature;
constexpr int kVarStrainRate = material_variable::strain_rate;
constexpr int kVarDamage = material_variable::damage;
constexpr int kVarFieldBase = material_variable::field_base;

constexpr double kNoLimit = 1.0e20;

void publish_context(double p, double temp, double rate, double damage, double eps_p, double initial_yield,
                     const double* field, int field_count) {
  expression_variables[kVarPressure] = p;
  expression_variables[kVarTemperature] = temp;
  expression_variables[kVarStrainRate] = rate;
  expression_variables[kVarDamage] = damage;
  expression_variables[kVarPlasticStrain] = eps_p;
  expression_variables[kVarInitialYield] = initial_yield;
  for (int k = 1; k <= field_count; ++k) expression_variables[kVarFieldBase + k] = field[k - 1];
}

// Equivalent value of a deviator on the yield surface in use: the von Mises
// value, or the largest minus the smallest principal value for Hosford.
double surface_equivalent(const double* s, int exponent) {
  return exponent == 0 ? von_mises_deviator(s) : principal_range_symm(s);
}

}  // namespace

void clear_metal_field_work(int field_count) {
  for (int k = 1; k <= field_count && kVarFieldBase + k < kExpressionVariableCount; ++k) {
    expression_variables[kVarFieldBase + k] = 0.0;
  }
}

void update_mat_metal(const double* S, double* D, double* T, std::int32_t& nf, double* H, const double* M,
                      const double* field, int field_count, double sgrad, const MaterialStepValues& step) {
  const double g = parm(M, mat_slot::shear_modulus);
  const double k = parm(M, mat_slot::bulk_modulus);
  const int curve = round_int(parm(M, 7));
  const double xi = parm(M, 8);
  int exponent = round_int(parm(M, 9));
  if (exponent == 1) exponent = 16;
  const double C = parm(M, 10), eps0 = parm(M, 11), m = parm(M, 12);
  const double t0 = parm(M, 13), tm = parm(M, 14), s0 = parm(M, 15), s1 = parm(M, 16), evoid = parm(M, 17);
  const double theta_min = parm(M, 21), eps_limit = parm(M, 22);
  const double t_ref = parm(M, mat_slot::reference_temperature);
  const double dt = step.dt;

  double eps_p = H[0];
  double temp = H[1];
  double dmg = H[2];
  double* back = H + 8;
  double* void_strain = H + 30;

  // 1. Volumetric strain less the thermal strain.
  double eps_v;
  const int expansion_curve = round_int(parm(M, mat_slot::expansion_curve));
  if (expansion_curve != 0) {
    eps_v = S[0] + S[1] + S[2] - 3.0 * (load_curve(expansion_curve, temp) - load_curve(expansion_curve, t_ref));
  } else {
    eps_v = S[0] + S[1] + S[2] - parm(M, mat_slot::heat_expansion) * (temp - t_ref);
  }

  // 2. Softening and void opening past the damage threshold.
  double softening = H[29];
  if (dmg > s0) {
    softening = std::fmin(1.0, (dmg - s0) / (1.0 - s0));
    if (evoid > 0.0) {
      double lam[3], vec[9];
      eigval_3x3_symm(T, lam);
      eigvec_3x3_symm(T, lam, vec);
      const double* n = vec + 3 * material_point::largest_index(lam);
      const double w = evoid * (softening - H[29]);
      const double dv[6] = {std::fmax(0.0, w * n[0] * n[0]), std::fmax(0.0, w * n[1] * n[1]),
                            std::fmax(0.0, w * n[2] * n[2]), std::fmax(0.0, w * n[0] * n[1]),
                            std::fmax(0.0, w * n[1] * n[2]), std::fmax(0.0, w * n[2] * n[0])};
      for (int i = 0; i < 6; ++i) {
        void_strain[i] += dv[i];
        D[i] -= dv[i];
      }
      eps_v -= void_strain[0] + void_strain[1] + void_strain[2];
    }
  }

  // 3. Pressure.
  const double p = -k * (H[5] + eps_v);

  // 4. Deviatoric trial stress.
  double s[6], de[6];
  material_point::stress_deviator(T, s);
  material_point::strain_deviator(D, de);
  for (int i = 0; i < 6; ++i) s[i] += 2.0 * g * de[i];

  // 5. Thermal and softening factor.
  double theta = 1.0;
  if (m != 0.0 && temp > t0) {
    const double r = std::fmin(0.9999, (temp - t0) / (tm - t0));
    theta = std::fmax(theta_min, 1.0 - std::pow(r, m));
  }
  if (dmg > s0) theta *= (s1 - 1.0) * softening + 1.0;

  // 6. Stress relative to the back stress.
  if (xi != 0.0) {
    for (int i = 0; i < 6; ++i) s[i] -= theta * back[i];
  }

  // 7. Yield stress; the plastic strain limit freezes plasticity.
  double sigma_y = H[4] * theta;
  double deps_p = 0.0;
  if (eps_p > eps_limit) {
    sigma_y = kNoLimit;
    dmg = std::fmax(dmg, 1.0);
  }

  // 8. Yield check and return.
  double seff = 0.0, dl = 0.0, pv[3] = {0.0, 0.0, 0.0};
  std::int32_t plastic = 0;
  if (exponent == 0) {
    vonmises_1(g, sigma_y, seff, s, dl, plastic);
  } else {
    tresca_1(exponent, g, sigma_y, seff, s, pv, dl, plastic);
  }
  double hs = 0.0;
  if (plastic == 1) {
    publish_context(p, temp, H[6], std::fmin(dmg, 1.0), eps_p + dl, H[24], field, field_count);
    double sigma_y_trial;
    if (xi == 0.0) {
      const double y = load_curve(curve, eps_p + dl);
      hs = (y - H[4]) / dl;
      sigma_y_trial = y * theta;
      H[14] = 0.0;
    } else {
      const double equivalent = surface_equivalent(s, exponent);
      curve_inverse(curve, equivalent, hs, H[25], exponent == 0 ? 0.001 : 0.01, kVarPlasticStrain);
      H[14] = surface_equivalent(back, exponent);
      sigma_y_trial = dl * hs * theta + sigma_y;
    }
    std::int32_t passes = 0;
    if (C == 0.0 || dt <= 1.0e-20) {
      if (exponent == 0) {
        vonmises_2(sigma_y, sigma_y_trial, seff, s, dl, eps_p, deps_p);
      } else {
        tresca_2(exponent, g, sigma_y, hs * theta, seff, s, pv, eps_p, deps_p, passes);
      }
      H[6] = deps_p / dt;
    } else if (exponent == 0) {
      vonmises_2_rate(g, sigma_y, sigma_y_trial, seff, s, eps_p, deps_p, C, eps0, dt, H[6]);
    } else {
      tresca_2_rate(exponent, g, sigma_y, hs * theta, seff, s, pv, dl, eps_p, deps_p, C, eps0, dt, H[6], passes);
    }
  }

  // 9. Hardening, back stress and adiabatic heating.
  if (deps_p > 0.0) {
    H[4] += (1.0 - xi) * hs * deps_p;
    const double q = von_mises_deviator(s);
    if (xi != 0.0) {
      const double f = xi * deps_p * hs / q;
      for (int i = 0; i < 6; ++i) back[i] += f * s[i];
    }
    const double cp = parm(M, mat_slot::heat_capacity);
    if (cp != 0.0) temp += deps_p * parm(M, mat_slot::work_conversion) * q / (parm(M, mat_slot::density) * cp);
  }

  // 10. Stress deviator.
  double dev[6];
  for (int i = 0; i < 6; ++i) dev[i] = s[i] + theta * back[i];

  // 11-12. Damage.
  const int criterion = round_int(parm(M, mat_slot::damage_criterion));
  const int mode = round_int(parm(M, mat_slot::failure_mode));
  double dmg2 = H[3];
  if (criterion != 0 && (dmg < 1.0 || mode > 1)) {
    double seff_dev = von_mises_deviator(dev);
    damage_update(criterion, mode, M + (mat_slot::damage_references - 1), M + (mat_slot::damage_parameters - 1),
                  dmg, dmg2, dev, seff_dev, p, S, eps_p, (1.0 + sgrad) * deps_p, H[6], temp, eps_v, H + 15, dt);
  }
  if (dmg >= 1.0 && mode < 2) {
    for (int i = 0; i < 6; ++i) dev[i] = 0.0;
    if (mode == 1) ++nf;
  }

  // 13. History and stress.
  H[0] = eps_p;
  H[1] = temp;
  H[2] = dmg;
  H[3] = dmg2;
  H[7] = H[4] * theta;
  H[26] = std::fmax(dmg, dmg2);
  H[28] = void_strain[0] + void_strain[1] + void_strain[2];
  H[29] = softening;
  for (int i = 0; i < 3; ++i) T[i] = dev[i] - p;
  for (int i = 3; i < 6; ++i) T[i] = dev[i];
}

void init_mat_metal(const double* M, double* T, double* H, const double* field, int field_count, int element,
                    int type, int restart) {
  if (restart == 1) return;
  const double k = parm(M, mat_slot::bulk_modulus);
  const double alpha = parm(M, mat_slot::heat_expansion);
  const double t_ref = parm(M, mat_slot::reference_temperature);

  // 1-2. Temperature, thermal offset and the initial pressure.
  const double temp = H[1] != 0.0 ? H[1] : t_ref;
  if (t_ref == 0.0) H[5] += alpha * temp;
  double dev[6];
  material_point::stress_deviator(T, dev);
  double p0;
  if (von_mises_deviator(dev) == 0.0) {
    p0 = k * (alpha * (temp - t_ref) - H[5]);
    for (int i = 0; i < 3; ++i) T[i] = -p0;
  } else {
    p0 = -(T[0] + T[1] + T[2]) / 3.0;
  }

  // 3. Default material directions: the global axes.
  if (H[15] == 0.0 && H[18] == 0.0 && H[21] == 0.0) {
    H[15] = 1.0;
    H[19] = 1.0;
    H[23] = 1.0;
  }

  // 4. Initial yield stress.
  if (H[4] == 0.0) H[4] = H[24];
  if (H[4] == 0.0) {
    const int curve = round_int(parm(M, 7));
    publish_context(p0, temp, 0.0, std::fmin(H[2], 1.0), 0.0, H[24], field, field_count);
    double yield = load_curve(curve, 0.0);
    if (parm(M, 8) >= 0.5 && yield == 0.0) {
      expression_variables[kVarPlasticStrain] = 0.01;
      yield = 1.0e-4 * load_curve(curve, 0.01);
    }
    H[4] = yield;
    H[24] = yield;
  }

  // 5. Thermal factor at the start.
  double theta0 = 1.0;
  const double m = parm(M, 12), t0 = parm(M, 13), tm = parm(M, 14);
  if (m != 0.0 && temp > t0) {
    const double r = std::fmin(0.99, (temp - t0) / (tm - t0));
    theta0 = std::fmax(parm(M, 21), 1.0 - std::pow(r, m));
  }

  // 6. Directions of the C-L regularize damage: the element's size axes
  // divided by its thickness.
  if (round_int(parm(M, mat_slot::damage_criterion)) == 14) {
    const double thickness =
        element_arrays::thick.empty(POOL_S, type) ? 0.0 : element_thickness(element, type);
    H[27] = thickness;
    if (thickness != 0.0 && material_hooks.element_size_axes != nullptr) {
      double axes[9];
      material_hooks.element_size_axes(element, type, axes);
      for (int i = 0; i < 9; ++i) H[15 + i] = axes[i] / thickness;
    }
  }

  // 7.
  H[1] = temp;
  H[3] = H[2];
  H[7] = theta0 * H[4];
}
