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

// The formulation field of "*SPH" that asks for the two-dimensional module.
inline constexpr int kTwoDimensionalField = 24;

// The two-dimensional set-up in the x-y plane (runs: the particle runs of
// the state files, which the plane module does not take).
void setup_sph_2d(const std::vector<std::int32_t>& runs);

struct ContactCounts;
// The particle arrays once the first pass has counted n particles (the part
// records take sph_settings.prop_stride words per part line), and the
// contact arrays once the contact definitions have counted their nodes and
// faces.
void register_particle_arrays(std::int64_t n);
void register_contact_arrays(std::int64_t n, const ContactCounts& c);

// With fragment output on, the names of the last six history columns, which
// the fragment search fills (the result database finds them by name).
void name_fragment_columns();

// Symmetry code 0..7 from the three symmetry-plane flags.
int symmetry_code(const int* planes);

}  // namespace sph
