// The block of 16,000 linear hexahedra (40 x 40 x 10, 1 mm cells, stretched
// and sheared by its initial velocity) that the device stage benchmarks run
// as a user runs it: once by the quentar executable on the CPU, once by
// quentar_host with one emulated device ("*GPU 0, 1"), both on one thread.
// The benchmark's time is the sum of the chosen rows of the timing report;
// the counters are milliseconds per step of each row, the element and step
// counts and the load average of the machine at the start.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/block_mesh.h"
#include "bench/console_run.h"

namespace bench_support {

constexpr int kBlockNx = 40, kBlockNy = 40, kBlockNz = 10;
constexpr int kBlockSteps = 40;
// The end time: kBlockSteps steps of the steel block's stable step.
constexpr double kBlockEndTime = kBlockSteps * 0.6 * 0.001 / 5900.0;

// The deck of the block: mesh, part 1 of `material` (the material and any
// curves it reads), initial velocity and, on the device, "*GPU".
inline void write_device_block_deck(const std::filesystem::path& file, bool gpu, const char* material) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  write_block_mesh(out, kBlockNx, kBlockNy, kBlockNz, 0.001);
  char line[160];
  out << "*PART\n\"block\"\n         1         1\n" << material
      << "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n0.02, 0.02, 0.005, 100, -50, 20\n";
  if (gpu) out << "*GPU\n         0         1\n";
  std::snprintf(line, sizeof line, "*OUTPUT\n1.0, %.6e\n*TIME\n%.6e, 0.6\n*END\n", kBlockEndTime, kBlockEndTime);
  out << line;
}

// A timed row of the timing report and the counter of its milliseconds per
// step.
struct TimedStage {
  const char* row;
  const char* counter;
};

// Runs the block of `material` as deck `deck_name` in a fresh folder named
// after `folder_prefix`, on the CPU (state.range(0) == 0) through `binary`
// or on one emulated device through `host_binary`, timing `stages`.
inline void run_device_block(benchmark::State& state, const char* binary, const char* host_binary,
                             const std::string& folder_prefix, const char* deck_name, const char* material,
                             const std::vector<TimedStage>& stages) {
  namespace fs = std::filesystem;
  const bool gpu = state.range(0) != 0;
  double load[1] = {0.0};
  getloadavg(load, 1);
  const fs::path folder =
      fs::temp_directory_path() / (folder_prefix + std::to_string(getpid()) + (gpu ? "_gpu" : "_cpu"));
  fs::create_directories(folder);
  const fs::path deck = folder / deck_name;
  write_device_block_deck(deck, gpu, material);
  std::vector<double> seconds(stages.size(), 0.0);
  double dt = 0.0;
  for (auto _ : state) {
    const ConsoleRun r = gpu ? run_on_one_thread(host_binary, "QUENTAR_GPU_EMULATION=devices=1,memory_mb=4096",
                                                 deck, folder)
                             : run_on_one_thread(binary, "-u QUENTAR_GPU_EMULATION", deck, folder);
    dt = r.first_step();
    if (r.status != 0 || dt <= 0.0) {
      state.SkipWithError("the run failed");
      break;
    }
    double total = 0.0;
    for (std::size_t k = 0; k < stages.size(); ++k) {
      seconds[k] = r.seconds(stages[k].row);
      total += seconds[k];
    }
    state.SetIterationTime(total);
  }
  const double steps = std::ceil(kBlockEndTime / std::max(dt, 1e-30));
  state.counters["elements"] = kBlockNx * kBlockNy * kBlockNz;
  state.counters["steps"] = steps;
  for (std::size_t k = 0; k < stages.size(); ++k) state.counters[stages[k].counter] = 1e3 * seconds[k] / steps;
  state.counters["load_average"] = load[0];
  fs::remove_all(folder);
}

}  // namespace bench_support
