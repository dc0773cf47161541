// Set-up of the discrete-particle blast method: the counting and filling
// passes over the particle commands, the volume estimate of the sub-domains,
// the allocation of every particle array, the generation of the particles,
// their detonation times and the removal of particles inside solid elements.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/particles/particle_domain.h"

// The reserve block of a part whose eroded elements become particles.
struct PartReserve {
  int part = 0;               // part index
  int code = 0;               // 2004 explosive, 3001 soil
  std::int32_t n = 0;         // reserve particles
  std::int32_t elements = 0;  // solid elements of the part
  double volume = 0.0;        // their summed volume
};

// What the filling pass hands to the particle-domain set-up, per command
// sub-domain in ascending-ID order (index k from 0).
struct SubDomainSetupTables {
  int count = 0;                      // command sub-domains
  std::vector<std::int32_t> id, geometry, code, n, record;
  std::vector<double> reals;          // 14 per sub-domain, real 11 with a curve as minus its ID
  std::vector<double> volume;         // count + 1 entries (the last for part-derived particles)
  std::vector<std::int32_t> occupancy;  // per sub-domain and coarse cell: 1 when a sample fell there
  std::int32_t cells[3] = {1, 1, 1};  // coarse geometry grid
  std::vector<PartReserve> reserves;  // explosive records first, then soil, in part order
  double mean_element_volume = 0.0;   // over the solid elements of the flagged parts
  double real(int k, int j) const { return reals[static_cast<std::size_t>(k) * 14 + (j - 1)]; }
  std::int64_t cell_count() const { return std::int64_t{cells[0]} * cells[1] * cells[2]; }
};

// Counts returned by a pass of the particle-blast set-up.
struct ParticleBlastCounts {
  std::int32_t nodes = 0;
  std::int32_t faces = 0;
  std::int32_t sph_subdomains = 0;
  std::int64_t sph_history = 0;
  std::int32_t kinds[kParticleKinds] = {0, 0, 0, 0};
  std::int32_t distance_grid = 0;
  std::int64_t distance_cells = 0;
};

// Step 7 of the final set-up phase: counts the particle domains, allocates
// the domain records and every particle array, runs both passes of the
// particle-blast set-up, the particle-domain set-up and the removal of
// particles inside solid elements.
void setup_particle_model();
// The arrays only the host particle step uses (soil contact lists and
// their displacement histories), which a set-up for device particles
// leaves out: allocated, empty, where they are missing, so that a run
// continued on the host can take the particle step over.
void allocate_host_particle_step_arrays();

// One pass (1 counting, 2 filling) over the particle commands.
void setup_particle_blast(int pass, SubDomainSetupTables& tables, ParticleBlastCounts& counts);

// Sub-domain volumes by random sampling of the domain box (pass 1).
void estimate_subdomain_volumes(SubDomainSetupTables& tables, const double* box);

// Generates the particles of every sub-domain, prints the domain tables and
// applies the detonation points.
void setup_particle_domains(const SubDomainSetupTables& tables);

// Detonation times of the explosive particles first .. last; returns the end
// of the detonation phase T1, T2.
void setup_particle_detonation(std::int32_t first, std::int32_t last, double& t1, double& t2);

// Checks the particle commands that need no particles to be checked: the
// detonation modes, and that sub-domain, detonation and clean-up commands
// have the "*PARTICLE_DOMAIN" they belong to (`domains` commands of it).
void check_particle_commands(int domains);

// Takes every particle whose centre lies inside a solid element out of play.
void remove_particles_inside_elements();

// An input error whose text is not one of the message catalogue: "Error in
// command *<keyword> at line ..", the text, an error-file record, status 1.
[[noreturn]] void particle_input_error_text(int command, int record, std::string_view text);

// Characters per stored sub-domain command: the title and the material word.
std::int64_t sub_text_width();

// The built-in SI data of the particle materials.
inline constexpr int kGasMaterials = 2;
inline constexpr int kExplosiveMaterials = 16;
inline constexpr int kSoilMaterials = 3;
extern const char* const kGasNames[kGasMaterials];
extern const double kGasData[kGasMaterials][5];
extern const char* const kExplosiveNames[kExplosiveMaterials];
extern const double kExplosiveData[kExplosiveMaterials][6];
extern const char* const kSoilNames[kSoilMaterials];
extern const double kSoilData[kSoilMaterials][10];
inline constexpr int kUserExplosive = 4;
inline constexpr int kUserSoil = 3;
inline constexpr int kVoidGas = 2;
// Gas constant and molar mass of air in SI units.
inline constexpr double kGasConstant = 8.3145;
inline constexpr double kAirMolarMass = 0.029;

// Whether natural coordinates of a solid element of type 1 .. 9 put a point
// inside it, as the removal of particles inside elements decides.
bool particle_inside_element(int type, const double* natural);
