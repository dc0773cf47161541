/*
 * Forwards particle set-up, queries and steps to the current solver object, looked up afresh on
 * each call, so no pointer is kept here across its destruction.
 */
#include "ext/gpu/public/gpu_particle_bridge.h"

#include "ext/gpu/public/gpu_solver.h"
#include "ext/gpu/src/gpu_api.h"
#include "ext/gpu/src/quentar_solver.h"

void gpu_init_particles(const ParticlesInitParam& record) {
  if (GpuSolver* s = gpu_solver_object()) s->init_particles(record);
}

bool gpu_particles_exist() {
  const GpuSolver* s = gpu_solver_object();
  return s != nullptr && s->particle_module() != nullptr;
}

void gpu_particle_step(const ParticlesPPCollisionParam& record) {
  if (GpuSolver* s = gpu_solver_object()) s->particle_step(record);
}
