// The particle domain of the discrete-particle blast method: its record
// layout, the run-wide values of the method and access to the per-particle
// arrays.
//
// All per-particle and per-domain state lives in the ip_pdomain_ arrays of
// the pools (restored with them by a restart); the run-wide values below are
// one fixed-layout block of the restart dump. Particles are numbered 1 .. N
// in four blocks by kind (gas, high explosive, soil, SPH-coupled); a particle
// is never renumbered: leak 1 takes it out of play.
#pragma once

#include <cstdint>
#include <string>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"

// Particle kinds and the sub-domain command codes that name them in messages.
inline constexpr int kParticleKinds = 4;
// Message code of the sub-domain command of kind k (1 .. 4).
inline constexpr int particle_kind_command(int kind) { return 7000 + kind; }
// The kind of *PARTICLE_HE, the explosive that burns by its curve.
inline constexpr int kExplosiveKind = 2;

// Record sizes of the domain and sub-domain tables.
inline constexpr int kDomainInts = 50;
inline constexpr int kDomainReals = 100;
inline constexpr int kSubDomainFields = 10;
inline constexpr int kSubDomainTitle = 100;
inline constexpr int kMaxSubDomains = 100;
inline constexpr int kSphGroupFields = 100;
// Entries of the per-sub-domain occupancy flags of the coarse geometry grid.
inline constexpr std::int64_t kOccupancyCellsPerSubDomain = 1000000;

// Run-wide values of the particle method (one restart block).
struct ParticleRunState {
  std::int32_t model_switch;           // 1 once a particle domain is set up
  std::int32_t element_particle_mode;  // 1 when particles ride on solid elements
  std::int32_t domain_count;           // particle domains of the model
  std::int32_t particle_count;         // N
  std::int32_t kind_counts[kParticleKinds];
  std::int32_t subdomain_records;      // records of the sub-domain table
  std::int32_t extra_subdomains;       // part-derived records
  std::int32_t particle_parts;         // parts whose eroded elements become particles
  std::int32_t collision_width;        // W, the contact-list length per particle
  std::int32_t sph_subdomains;
  std::int32_t distance_grid_mode;
  std::int32_t nodal_load_switch;      // -1 with "*SPH" commands, 1 with particle domains
  std::int32_t pad;
  double initial_energy;               // energy total of the particle system
  double initial_energy_companion;
  double time_step_limit;              // smallest particle time-step candidate
  double smoothing_ratio;
  double wall_energy;
  double contact_energy;
  double friction_energy;
  double critical_contact_step;
  double detonation_end[2];            // end of the detonation phase, T1 and T2
  // Running sums of the run: damping and friction work of the soil grains,
  // stress, viscosity and pressure work of the SPH-coupled particles (the
  // domain reals 31 .. 35 show them in single precision).
  double work_totals[5];
};
extern ParticleRunState particle_run_state;
static_assert(sizeof(ParticleRunState) == 16 * 4 + 15 * 8);

// Domain integer k and domain real k (from 1) of the first domain.
inline std::int32_t& domain_int(int k) { return pool_i[ip_pdomain_idata + (k - 1)]; }
inline float& domain_real(int k) { return pool_s[ip_pdomain_rdata + (k - 1)]; }
// Field j of sub-domain record k (both from 1).
inline std::int32_t& subdomain_field(int k, int j) {
  return pool_i[ip_pdomain_ipart + std::int64_t{k - 1} * kSubDomainFields + (j - 1)];
}

// Parameter k (from 1) of material m (from 1).
inline double material_parameter(int m, int k) {
  return pool_r[ip_mat_parm + std::int64_t{m - 1} * 100 + (k - 1)];
}

// First global number of the block of kind k (1 .. 4), from the kind counts.
std::int32_t first_particle_of_kind(int kind);

// The report name of a kind ("Air", "High explosive", "Soil", "SPH").
const char* particle_kind_name(int kind);

