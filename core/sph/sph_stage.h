// The entries of the SPH subsystem that the main program and the time loop
// call: the set-up of a fresh run, the re-creation of the particle engine on
// a restart, the SPH stage of every step and the release of the engine after
// the loop (sph_fluid_destroy of the SPH bridge).
#pragma once

#include <vector>

#include "core/mesh/geometry.h"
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

// The particle state and the part energies of the SPH hooks of the energy
// rows (EnergyHistoryHooks::sph_state, sph_part_energies).
void sph_particle_state(std::vector<float>& state);
void sph_part_energies(const std::vector<float>& state, double ratio, std::vector<double>& out);

// The memory estimate in MB of the SPH module that exists (three- or
// two-dimensional; at least 1), 0 without one.
int sph_module_memory_mb();

namespace sph {
// Timers of the SPH stage and of its structure contact.

// The start of an SPH stage: the structure contact under its timer (when
// `contact` and the step is positive), then the SPH timer started.
void begin_sph_stage(bool contact);

// The particles' stable step of this step becomes the SPH critical step; a
// value that is not positive and finite stops the run after this step (its
// results written, a non-zero status) and leaves a step of 1e-15.
void take_particle_stable_step(double dt_out);

// The domain geometry of "*SPH" (its third real, id 0 for none) and its
// geometry type and values.
struct SphDomain {
  int id = 0;
  int type = 0;
  GeometryParams geometry;
};
SphDomain sph_domain();

// Takes the domain of the two-dimensional stage (when its module is created).
void cache_plane_domain();

// Whether the material of SPH part line `line` (1-based) has a damage
// property that reads field values (a damage field reference is set): the
// device has no field table, so such a solid does not run with *GPU.
bool solid_law_reads_fields(int line);

// Creates the particle engine from the SPH arrays and settings (restart 1 on
// a continued run).
void create_sph_module(int restart);

// Creates the two-dimensional module from the SPH arrays and settings words
// (on a fresh run and on a continued one).
void create_sph2d_module();

// Hands the material law of every part line (part records of `stride`
// words) over to the particle engine.
void hand_over_material_laws(int stride);

// The two-dimensional stage of a step: the plane module's step under
// gravity, with its work, and the deactivation of particles outside the
// domain geometry.
void sph_stage_2d();

// Particles that left the domain geometry (nothing for id 0) are
// deactivated, and the ghosts of deactivated particles with them; particles
// waiting for creation (status 2) are not tested. Returns the kinetic and
// internal energy of the active particles it deactivated.
double deactivate_particles_outside_domain(const SphDomain& domain);

// Words 1 to 3 of every particle's force entry back to 0; with
// `gravity_word` also word 4 of the particles that are not active.
void clear_particle_forces(bool gravity_word);

// Work of gravity over the step on the real, active particles, from their
// velocities after it: m (0 - a dt v) per loaded axis (load: the gravity
// values along x, y, z).
double sph_gravity_work(const double* load);
}  // namespace sph
