/*
 * Defines the run-wide state and the hook table, resets both to their defaults, and copies one
 * node's state into the variables that expressions read.
 */
#include "core/integration/integration_state.h"

#include "core/expressions/expression_state.h"

IntegrationState integration_state;
IntegrationHooks integration_hooks;

void reset_integration_state() {
  integration_state = IntegrationState{};
  integration_hooks = IntegrationHooks{};
}

void set_node_variables(int node) {
  const std::int64_t k = 3 * std::int64_t{node - 1};
  const double* x = pool_r + ip_node_coord + k;
  const double* v = pool_r + ip_node_velo + k;
  const double* nn = QN_REAL(ip_node_norm);
  const double* x0 = QN_REAL(ip_node_ini_coord);
  double nrm[3] = {0, 0, 0};
  if (nn != nullptr)
    for (int d = 0; d < 3; ++d) nrm[d] = nn[k + d];
  set_position_variables(x, x0 != nullptr ? x0 + k : x);
  double* var = expression_variables;
  for (int d = 0; d < 3; ++d) {
    var[155 + d] = v[d];
    var[159 + d] = nrm[d];
  }
  // Slot 158 sits between the velocity (155 to 157) and the normal (159 to 161); it is 0 without
  // nodal normals.
  var[158] = v[0] * nrm[0] + v[1] * nrm[1] + v[2] * nrm[2];
}
