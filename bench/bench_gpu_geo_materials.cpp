// The stress update of brittle materials on a block of 8,000 linear
// hexahedra (20 x 20 x 20, 1 mm cells, compressed and sheared by its
// initial velocity), as a user runs it: once by the quentar executable on
// the CPU, once by quentar_host with the stresses on one emulated device
// ("*GPU 0, 1"; the device is the host back end, so the figure measures the
// emulation of the material kernels and their transfers on this CPU, not a
// GPU). Both on one thread, for JH ceramic (argument 0) and HJC concrete
// (1). The counters are milliseconds per
// step of the "stress update" row of each run's timing report and the load
// average of the machine at the start.
//
//   ./bench/bench_gpu_geo_materials
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/block_mesh.h"
#include "bench/console_run.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kN = 20;
constexpr int kSteps = 40;
constexpr double kWaveSpeed = 9000.0;  // above the faster of the two materials

// The material cards of the two models (material 1).
constexpr const char* kMaterials[2] = {
    "*MAT_JH_CERAMIC\n\"ceramic\"\n1, 3215, 183e9\n0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8\n"
    "14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0\n1, 0\n",
    "*MAT_HJC_CONCRETE\n\"concrete\"\n1, 2440, 14.86e9\n0.79, 1.6, 0.61, 0.007, 48e6, 4e6, 1, 0.1\n"
    "7, 16e6, 0.001, 800e6, 0.1, 0.04, 1, 85e9\n-171e9, 208e9, 1, 0\n"};

double end_time() { return kSteps * 0.6 * 0.001 / kWaveSpeed; }

void write_deck(const fs::path& file, int material, bool gpu) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  bench_support::write_block_mesh(out, kN, kN, kN, 0.001);
  out << "*PART\n\"block\"\n         1         1\n" << kMaterials[material]
      << "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n-0.05, 0.03, -0.02, 0, 0, 0\n";
  if (gpu) out << "*GPU\n         0         1\n";
  char line[160];
  std::snprintf(line, sizeof line, "*OUTPUT\n1.0, %.6e\n*TIME\n%.6e, 0.6\n*END\n", end_time(), end_time());
  out << line;
}

void StressUpdate(benchmark::State& state) {
  const int material = static_cast<int>(state.range(0));
  const bool gpu = state.range(1) != 0;
  double load[1] = {0.0};
  getloadavg(load, 1);
  const fs::path folder = fs::temp_directory_path() / ("quentar_bench_gpu_geo_" + std::to_string(getpid()) + "_" +
                                                       std::to_string(material) + (gpu ? "_gpu" : "_cpu"));
  fs::create_directories(folder);
  const fs::path deck = folder / "block.k";
  write_deck(deck, material, gpu);
  double seconds = 0.0, dt = 0.0;
  for (auto _ : state) {
    const bench_support::ConsoleRun r =
        gpu ? bench_support::run_on_one_thread(QUENTAR_HOST_BINARY, "QUENTAR_GPU_EMULATION=devices=1,memory_mb=4096",
                                               deck, folder)
            : bench_support::run_on_one_thread(QUENTAR_BINARY, "-u QUENTAR_GPU_EMULATION", deck, folder);
    seconds = r.seconds("stress update");
    dt = r.first_step();
    if (r.status != 0 || dt <= 0.0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  const double steps = std::ceil(end_time() / std::max(dt, 1e-30));
  state.counters["elements"] = kN * kN * kN;
  state.counters["steps"] = steps;
  state.counters["stress_ms_per_step"] = 1e3 * seconds / steps;
  state.counters["load_average"] = load[0];
  fs::remove_all(folder);
}
BENCHMARK(StressUpdate)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"material", "emulated_device"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
