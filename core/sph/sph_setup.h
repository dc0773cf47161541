// Set-up of the SPH particles on a fresh run and the SPH stage of the time
// step.
//
// setup_sph reads the "*SPH" command and the commands that act on SPH parts,
// takes over the particles of SPH state files named by "*INCLUDE_BINARY",
// creates, checks and reports the particles, lists the structure faces they
// meet, removes the particles inside that structure, keeps the settings
// the particle step reads and creates the particle engine.
#pragma once

#include <cstdint>
#include <vector>

namespace sph {

// The three-dimensional set-up (after the state-file scan of setup_sph).
void setup_sph_3d(const std::vector<std::int32_t>& runs);

// Symmetry code 0..7 from the three symmetry-plane flags.
int symmetry_code(const int* planes);

}  // namespace sph
