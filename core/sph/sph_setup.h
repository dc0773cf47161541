// Set-up of the SPH particles on a fresh run and the SPH stage of the time
// step.
//
// setup_sph reads the "*SPH" command and the commands that act on SPH parts,
// takes over the particles of SPH state files named by "*INCLUDE_BINARY",
// creates, checks and reports the particles, lists the structure faces they
// meet, removes the particles inside that structure and keeps the settings
// the particle step reads. The particle step itself is not part of this
// build: a run whose steps would move SPH particles ends with an input error
// before the first of them.
#pragma once

#include <cstdint>
#include <vector>

namespace sph {

// The module settings handed to the particle engine at its creation.
struct EngineRecord {
  std::int32_t created = 0;
  std::int32_t background_cells = 0;
  std::int32_t contact_faces = 0;
  std::int32_t symmetry_code = 0;
  float cell_size = 0.0f;
  float smoothing_factor = 0.0f;
};
extern EngineRecord engine_record;

// The three-dimensional set-up (after the state-file scan of setup_sph).
void setup_sph_3d(const std::vector<std::int32_t>& runs);

// Symmetry code 0..7 from the three symmetry-plane flags.
int symmetry_code(const int* planes);

}  // namespace sph
