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
