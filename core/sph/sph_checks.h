// Checks and settings of the SPH set-up: the "*SPH" command and the commands
// that act on SPH parts are validated, the part property records written,
// the particles created (generated or read from state files) and the set-up
// report printed. Run twice: pass 1 counts, pass 2 fills the arrays.
#pragma once

#include <cstdint>
#include <vector>

namespace sph {

struct CheckResult {
  float hmax = 0.0f;
  int formulation = 1006;  // base formulation
};

// The material of an SPH part: internal part index, material, stored
// material type, equation of state and its type (0 without one). A part
// without a material is an input error of "*SPH".
struct PartMaterial {
  int part = 0;      // internal part index
  int material = 0;
  int type = 0;      // stored material type
  int eos = 0;
  int eos_type = 0;
};
PartMaterial part_material(std::int32_t part_id);

// Value k (from 1) of the record of equation of state `eos`.
double eos_parm(int eos, int k);

// The set-up report of the particles: sets word 1 of ip_sph_idata and the
// ghost count, and writes the "[ SMOOTHED PARTICLE HYDRODYNAMICS (SPH) ]"
// block with the counts, the largest smoothing length, the total mass, the
// critical step and the mass-weighted mean velocity.
void write_sph_report(float hmax);

// runs: part ids of the particle runs of the state files (their part lines
// take no generated particles). stride: the particle count the arrays were
// registered for (pass 2).
CheckResult check_and_create_sph_particles(int pass, const std::vector<std::int32_t>& runs, std::int64_t stride);

// Whether an entity (6 part, 7 part set, 9 geometry) selects SPH particles:
// a part of a "*SPH" part line, a part set holding one, or any geometry.
bool selects_sph(int type, int id);

// Flags (sets to 1) the particles of a part, part set or geometry entity;
// unknown ids are input errors of the command. Other types flag nothing.
void mark_entity_particles(int type, int id, int command, std::int32_t* flags);

}  // namespace sph
