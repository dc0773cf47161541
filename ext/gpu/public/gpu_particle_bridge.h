// Calls of the particle set-up and of the particle step into the device
// particle module. Both return at once while no GPU solver object exists;
// the step also while the object holds no particle module.
#pragma once

#include "ext/gpu/src/bridge_records.h"

// Set-up (before gpu_solver_setup): creates the host-side particle module
// from the particle domain. The record's pointers to small value groups
// need to live only during the call.
void gpu_init_particles(const ParticlesInitParam& record);
// True when the solver object holds a particle module.
bool gpu_particles_exist();
// One particle step on the particle device; returns when it is done.
void gpu_particle_step(const ParticlesPPCollisionParam& record);
