// The entries of the SPH subsystem that the main program and the time loop
// call: the set-up of a fresh run, the SPH stage of every step and the
// release of the particle engine after the loop.
#pragma once

// Set-up of the SPH particles; nothing without an "*SPH" command.
void setup_sph();

// The SPH stage of a step. Without a particle step in this build, a step
// that moves time on with SPH particles ends the run with an input error;
// the closing step of a run at time 0 writes the SPH state file.
void sph_step();

// Releases the particle engine's records.
void sph_fluid_destroy();
