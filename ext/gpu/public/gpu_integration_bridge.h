// Calls of the nodal update into the GPU solver layer: the selective-mass-
// scaling solve and the nodal update of benchmark runs on a device. Every
// call does nothing while no GPU solver object exists.
#pragma once

#include <cstdint>

#include "ext/gpu/src/bridge_records.h"

// Hands the selective-mass-scaling matrix to the solver object before its
// set-up: nodal compressed rows, 0-based (row_count + 1 row starts over the
// nodes, nonzero_count columns and single-precision values; the
// equation count is three per node). The arrays must outlive the run.
void gpu_init_conjugate_gradient(float* values, std::int32_t* rows, std::int32_t* columns, int nonzero_count,
                                 int equation_count);
// Uploads changed matrix values (nonzero_count of them).
void gpu_cg_set_matrix_values(const float* values);
// Solves A x = b for the free degrees of freedom (mask 1) on the device;
// the solution arrives in `solution`. `iterations` and `ratio` (r.r / r0.r0
// of the last iterate) tell how the iteration ended; false when it ended at
// its limit without meeting the tolerance.
bool gpu_cg_solve(double* solution, double* rhs, std::int32_t* mask, int& iterations, double& ratio);
// Whether a device holds the selective-mass-scaling solve.
bool gpu_cg_ready();

// Hands the cubic hexahedra and faces, the geometry-free markers and the
// material codes to the solver object before its set-up (benchmark runs);
// the arrays must outlive the run.
void gpu_init_time_integration(const TimeIntegrationInitParam& record);
// Moves the geometry-free nodes of the cubic hexahedra and faces by dt
// times their weighted velocities (the coordinates come back updated); a
// nonzero `eroded` (elements eroded in the step) first hands the
// hexahedra's failure flags to the device again.
void gpu_update_coordinates(double* velocities, double* coordinates, double dt, int eroded = 0);
// Starts the spread of the geometry-free nodes' forces over their
// hexahedron or face into `result` (3 per node); `result` may be read only
// after gpu_time_integration_wait. A nonzero mask_changed uploads the
// geometry-free markers again first.
void gpu_distribute_forces(int mask_changed, std::int32_t* geofree, double* forces, double* result);
void gpu_time_integration_wait();
// accelerations = forces / masses where the mass is above 0 (else 0), and
// forces_copy = forces.
void gpu_regular_mass_scaling(double* masses, double* forces, double* forces_copy, double* accelerations);
