// The launcher information file "quentar.launcher": a small key-value file
// that tells a program launching or watching the run how large the model
// is, how much memory it takes and how long the simulated time is. Written
// once before the time loop of every run (fresh or restarted); never read.
#pragma once

#include <cstdint>
#include <string>

struct LauncherInfo {
  std::int64_t nodes = 0;
  std::int64_t solids = 0;     // the nine solid type counts together
  std::int64_t shells = 0;
  std::int64_t blast = 0;      // discrete particles
  std::int64_t sph = 0;        // SPH particles
  std::int64_t cpu_mb = 0;     // used length of the four work pools
  std::int64_t gpu_mb = 0;     // device memory of the GPU layer
  double termination_time = 0.0;
};

// The eleven lines of the file, each ended by a newline.
std::string launcher_text(const LauncherInfo& info);

// Used length of the work pools in MB (integer, single and character
// entries at 4 bytes, doubles at 8), computed in single precision and cut.
std::int64_t pool_megabytes();

// Writes the file of the result-file table from the model's counts, the
// pools and the termination time; nothing while report output is off. An
// error opening or writing the file ends the run naming the file.
void write_launcher_info(std::int32_t gpu_mb, std::int64_t blast_particles, std::int64_t sph_particles);
