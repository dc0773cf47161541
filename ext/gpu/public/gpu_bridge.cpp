#include "ext/gpu/public/gpu_bridge.h"

// This build never creates a GPU solver object (gpu_solver_exists() stays
// false), so every call has nothing to do. The device work of each call
// belongs behind a gpu_solver_exists() test once the solver exists.

void gpu_set_node_coords(const double* /*coords*/) {}

void gpu_element_strains(int /*type*/, std::int32_t* /*fail*/, double* /*dxi_dx*/, const double* /*coords*/,
                         double* /*esize*/, double* /*volume*/, double* /*deps*/, double* /*history*/) {}

void gpu_clear_node_forces() {}

void gpu_element_forces(int /*type*/, double* /*strain*/, double* /*stress*/, double* /*fmat*/, double* /*rmat*/,
                        double* /*history*/, double /*time*/, double /*dt*/) {}

void gpu_get_node_forces(double* /*node_force*/, double& /*damping_energy*/) {}

void gpu_sum_node_forces(double* /*node_force*/) {}
