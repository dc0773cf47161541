// The particle step of the discrete-particle blast method and what the
// output stages read of it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Energy terms of one particle step (the per-kind energies of the domain
// history rows and of the run's energy report).
struct ParticleStepEnergies {
  double k_air = 0.0, k_he = 0.0;      // kinetic energy of the gas cells' mean motion
  double k_air_p = 0.0, k_he_p = 0.0;  // kinetic energy of the gas particles
  double u_air = 0.0, u_he = 0.0;      // internal energy of the gas particles
  double c_he = 0.0;                   // chemical energy still stored in the explosive
  double k_soil = 0.0, k_sph = 0.0;
  double e_el = 0.0, e_shear = 0.0, e_vol = 0.0;
  double w_f = 0.0, w_d = 0.0, e_astress = 0.0, e_visc = 0.0;  // running sums of the run
  double e_pres = 0.0;  // running sum: work of the SPH pressure forces
  double momentum[4][4] = {};          // per kind: x, y, z and the largest speed
};

// The GPU particle module behind the particle step. Null members: no module
// (the CPU path runs).
struct ParticleGpuHooks {
  // Creates the module from the particle domain (once, after set-up).
  void (*init)() = nullptr;
  // Advances every particle by one step; fills the energy terms and the
  // per-kind records, updates the collision count and the running sums.
  void (*step)(ParticleStepEnergies& energies, std::int32_t& collisions, double dt_prev, double dt, double t,
               int history_due) = nullptr;
};
// Installed by core/setup/gpu_handover.cpp (install_gpu_particle_hooks).
extern ParticleGpuHooks particle_gpu_hooks;

// The hand-over of the particle domain to the GPU particle module after the
// set-up, when the particles run on the GPU.
void setup_gpu_particles();

// One step of every particle of the domain: detonation, gas cells and
// collisions, motion in the box, energies and the domain history rows.
void particle_step();
// The stage of the time loop that runs the particle step.
void particle_blast_step();

// The explosive stages of the step (detonation groups and conversion, the
// gradual burn); each returns 1 when an explosive particle reacted.
int detonation_groups_and_conversion(double t);
int gradual_burn(double t, double dt, double velocity_factor);

// Ends the run at the end of this step with an error record naming the
// command keyword (results written, status 1).
void stop_particle_run(std::string_view keyword, const std::string& text);

// The output hooks of the particle domain (sensors and result fields).
void install_particle_hooks();
