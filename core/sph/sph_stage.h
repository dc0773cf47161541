// The entries of the SPH subsystem that the main program and the time loop
// call: the set-up of a fresh run, the re-creation of the particle engine on
// a restart, the SPH stage of every step and the release of the engine after
// the loop (sph_fluid_destroy of the SPH bridge).
#pragma once

#include "ext/module_sph/cplus/sph_bridge.h"

// Set-up of the SPH particles; nothing without an "*SPH" command.
void setup_sph();

// Re-creates the particle engine of a continued run from the restored
// arrays and settings; nothing without SPH particles.
void setup_gpu_sph();

// The SPH stage of a step: the particle engine advances every particle by
// the step, its stable step becomes the SPH critical step, its viscosity
// energy joins the energy balance, and a state file is written in the
// steps that write a restart dump and in the last step.
void sph_step();

// The particles' mass, energies and momentum added to their parts' records.
void sph_part_sums();

namespace sph {
// Creates the particle engine from the SPH arrays and settings (restart 1 on
// a continued run).
void create_sph_module(int restart);
}  // namespace sph
