/*
 * Carries the selective-mass-scaling solve and the nodal update to the solver object. The matrix
 * and time integration records are handed over before the solver's set-up; the step's calls then
 * fill small records with host pointers and pass them on. Spreading the forces is split in two, a
 * start and a later wait, while the solve reports its outcome directly to the caller.
 */
#include "ext/gpu/public/gpu_integration_bridge.h"

#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/conjugate_gradient.h"
#include "ext/gpu/src/quentar_solver.h"
#include "ext/gpu/src/time_integration.h"

void gpu_init_conjugate_gradient(float* values, std::int32_t* rows, std::int32_t* columns, int nonzero_count,
                                 int equation_count) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr) return;
  ConjugateGradientInitParam r;
  r.values = values;
  r.rows = rows;
  r.columns = columns;
  r.nonzero_count = nonzero_count;
  // The record's row_count receives the number of equations, not of nodes: 100 nodes give 300.
  r.row_count = equation_count;
  s->set_cg_record(r);
}

void gpu_cg_set_matrix_values(const float* values) {
  if (GpuSolver* s = gpu_solver_object()) s->cg_set_matrix_values(values);
}

bool gpu_cg_solve(double* solution, double* rhs, std::int32_t* mask, int& iterations, double& ratio) {
  // Both results are set before any early return, so the caller never reads stale values. A false
  // return with 0 iterations means that no module was there to solve; with a nonzero count it
  // means the iteration ran without converging.
  iterations = 0;
  ratio = 0.0;
  GpuSolver* s = gpu_solver_object();
  // No solver object or module: nothing was solved, the caller solves on
  // the host.
  if (s == nullptr || s->cg_module() == nullptr) return false;
  ConjugateRuntimeParam r;
  r.solution = solution;
  r.rhs = rhs;
  r.mask = mask;
  const CgOutcome outcome = s->cg_solve(r);
  iterations = outcome.iterations;
  ratio = outcome.ratio;
  // Ending with 0 iterations counts as success whatever the ratio is, since no iteration was
  // needed.
  return outcome.iterations == 0 || outcome.converged();
}

bool gpu_cg_ready() {
  const GpuSolver* s = gpu_solver_object();
  return s != nullptr && s->cg_module() != nullptr;
}

void gpu_init_time_integration(const TimeIntegrationInitParam& record) {
  if (GpuSolver* s = gpu_solver_object()) s->set_time_integration_record(record);
}

void gpu_update_coordinates(double* velocities, double* coordinates, double dt, int eroded) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr) return;
  CoordinateUpdateParam r;
  r.velocities = velocities;
  r.coordinates = coordinates;
  r.dt = dt;
  // Any nonzero count of eroded elements becomes true, so 1 and 7 act alike.
  s->update_coordinates(r, eroded != 0);
}

void gpu_distribute_forces(int mask_changed, std::int32_t* geofree, double* forces, double* result) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr) return;
  ForceDistributionParam r;
  r.mask_changed = mask_changed;
  r.geofree = geofree;
  r.forces = forces;
  r.result = result;
  // This returns without waiting, so the arrays in the record must stay allocated until
  // gpu_time_integration_wait has returned.
  s->distribute_forces(r);
}

void gpu_time_integration_wait() {
  if (GpuSolver* s = gpu_solver_object()) s->integration_wait();
}

void gpu_regular_mass_scaling(double* masses, double* forces, double* forces_copy, double* accelerations) {
  GpuSolver* s = gpu_solver_object();
  if (s == nullptr) return;
  RegularMassScalingParam r;
  r.masses = masses;
  r.forces = forces;
  r.forces_copy = forces_copy;
  r.accelerations = accelerations;
  s->regular_mass_scaling(r);
}
