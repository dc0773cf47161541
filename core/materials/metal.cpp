/*
 * Connects the shared MAT_METAL point update to the host's curve store and prepares the history of
 * a new point. The update passes the point's field values along in an environment object; when the
 * point yields, the shared routine calls back to publish its state into the global
 * expression_variables before it looks up the yield curve. Set-up fills the same globals before
 * its own look-up, and leaves the temperature, yield stress and directions that the first update
 * starts from. The globals hold one point's values at a time, so a look-up must follow its own
 * publish.
 */
#include "core/materials/metal.h"

#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/host_point_env.h"
#include "core/materials/material_variables.h"
#include "core/materials/metal_plasticity_point.h"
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

// Field value k lands k slots above the base, so the base slot itself is not written. With a count
// of 0 the pointer is not read and may be null.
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

}  // namespace

void clear_metal_field_work(int field_count) {
  for (int k = 1; k <= field_count && kVarFieldBase + k < kExpressionVariableCount; ++k) {
    expression_variables[kVarFieldBase + k] = 0.0;
  }
}

namespace {

// The host environment of the shared point update: curves and functions
// from the curve store with the expression values published first.
struct HostMetalEnv : HostPointEnv {
  const double* field;
  int field_count;
  void publish(double p, double temp, double rate, double damage, double eps_p, double initial) const {
    publish_context(p, temp, rate, damage, eps_p, initial, field, field_count);
  }
};

}  // namespace

void update_mat_metal(const double* S, double* D, double* T, std::int32_t& nf, double* H, const double* M,
                      const double* field, int field_count, double sgrad, const MaterialStepValues& step) {
  metal_plasticity_point(metal_constants(M), S, D, T, nf, H, sgrad, step.dt,
                         HostMetalEnv{{M, step.dt}, field, field_count});
}

void init_mat_metal(const double* M, double* T, double* H, const double* field, int field_count, int element,
                    int type, int restart) {
  if (restart == 1) return;
  const double k = parm(M, mat_slot::bulk_modulus);
  const double alpha = parm(M, mat_slot::heat_expansion);
  const double t_ref = parm(M, mat_slot::reference_temperature);

  // 1-2. Temperature, thermal offset and the initial pressure.
  const double temp = H[1] != 0.0 ? H[1] : t_ref;
  // With a zero reference temperature this offset cancels the thermal term, so the starting
  // temperature causes no pressure. For alpha 1e-5, temp 300 and H[5] 0 it becomes 0.003, and p0
  // below is 0.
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
    // Three independent rows cannot all have a zero first component, so that pattern marks
    // directions not yet set.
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
      // A function curve reads the published strain, not the abscissa, so both must be 0.01. A
      // value of 400 there gives a small nonzero yield stress of 0.04.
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
    // With t0 300, tm 1300, m 1 and temp 800, r is 0.5 and theta0 is 0.5, unless parameter 21 sets
    // a higher floor.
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
      // Overwrites the directions from step 3; a zero thickness skips this and so avoids the
      // division.
      for (int i = 0; i < 9; ++i) H[15 + i] = axes[i] / thickness;
    }
  }

  // 7.
  H[1] = temp;
  H[3] = H[2];
  H[7] = theta0 * H[4];
}
