// SPH state files "quentar_state_sph<n>.bin": snapshots of the active
// particles as framed sequential records, written into the output folder and
// read back by "*INCLUDE_BINARY" as the particles of a later run.
//
// Records: 1 the marker 1000000; 2 count M, critical step (double),
// dimension, history count H, smoothing factor (double); 3 the part id of
// every particle; 4-7 x, y, z, h; 8-11 vx, vy, vz, mass; 12-14 density,
// pressure, specific internal energy; 15 status; then H history columns and
// six stress components.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sph {

inline constexpr int kSphStateUnit = 146;

struct StateFileHeader {
  std::int32_t count = 0;
  double critical_time_step = 0.0;
  std::int32_t dimension = 0;
  std::int32_t history_count = 0;
  double smoothing_factor = 0.0;
};

// The file name of "*INCLUDE_BINARY" command k (1-based), blanks removed.
std::string include_binary_name(int k);

// Part ids of the runs of equal part ids over the SPH state files of the
// "*INCLUDE_BINARY" commands, in file and storage order (at most 100). A
// binary include that is no SPH state file, or cannot be opened, ends the run.
std::vector<std::int32_t> scan_binary_includes();

// What the particle creation takes from the state files: the particle count
// and, in pass 2, the particle arrays after the particles present.
struct IncludedParticles {
  bool any = false;  // at least one SPH state file
  std::int32_t dimension = 0;
  std::int32_t history_count = 0;
  float hmax = 0.0f;
};
IncludedParticles read_included_particles(int pass, std::int64_t stride);

// Writes the next state file with the active particles.
void write_sph_state_file(double critical_time_step);

}  // namespace sph
