/*
 * Connects the shared visco-plastic point update to the host model and prepares a point's record,
 * stress and history for it. Each update passes the caller's arrays straight through, with an
 * environment built for that call. Curves read the point's values from shared expression
 * variables, so publishing has to precede the curve lookup.
 */
#include "core/materials/visco_plastic.h"

#include <algorithm>
#include <cmath>

#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/extensions/user_helpers.h"
#include "core/materials/damage.h"
#include "core/materials/material_variables.h"
#include "core/materials/host_point_env.h"
#include "core/materials/metal_point.h"
#include "core/materials/visco_plastic_point.h"

using material_point::equivalent_strain;
using material_point::parm;
using material_point::round_int;

namespace {

// The host environment: function curves of the viscous stress read the
// point's values as expression values.
struct HostViscoPlasticEnv : HostPointEnv {
  // Called just before the viscous curve lookup, and only for a positive filtered rate; otherwise
  // the variables keep their earlier values.
  void publish(double p, double temp, double rate, double damage, double eps_p, double initial) const {
    expression_variables[material_variable::pressure] = p;
    expression_variables[material_variable::plastic_strain] = eps_p;
    expression_variables[material_variable::initial_yield] = initial;
    expression_variables[material_variable::temperature] = temp;
    expression_variables[material_variable::damage] = damage;
    expression_variables[material_variable::strain_rate] = rate;
  }
};

}  // namespace

void update_mat_visco_plastic(const double* S, const double* D, double* T, std::int32_t& nf, double* H,
                              const double* M, double& stiff_fac, double& stiff_g, double& stiff_visc,
                              const MaterialStepValues& step) {
  visco_plastic_point(S, D, T, nf, H, M, stiff_fac, stiff_g, stiff_visc, step.dt,
                      HostViscoPlasticEnv{{M, step.dt}});
}

void init_mat_visco_plastic(double* M, double* T, double* H, double& extra) {
  if (M[19 - 1] == 0.0) M[19 - 1] = 2.0;
  const double t_ref = M[mat_slot::reference_temperature - 1];
  // Zero counts as not set, so a start at exactly 0 becomes the reference temperature.
  if (H[3] == 0.0) H[3] = t_ref;
  // Matches minus the pressure the update finds at zero strain: K = 1000, expansion 1e-5 and 100
  // degrees above reference give -1.
  const double thermal = -M[mat_slot::bulk_modulus - 1] * M[mat_slot::heat_expansion - 1] * (H[3] - t_ref);
  for (int i = 0; i < 3; ++i) T[i] = thermal;
  H[2] = H[1];
  extra = 0.0;
}
