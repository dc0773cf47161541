// The SPH particle step of a water block of 40 x 10 x 40 = 16,000 particles
// (2.5 cm apart) collapsing in a walled channel under gravity, and of a
// steel block of 40 x 10 x 10 = 4,000 solid particles (1 mm apart, elastic,
// the solid formulation) hitting a wall at 10 m/s, and of a water column of
// 100 x 50 = 5,000 particles (1 cm apart) of the two-dimensional module
// collapsing on its symmetry plane under gravity, as a user runs them:
// once by the quentar executable on the host engine, once by quentar_host
// with the particles' phases on one emulated device
// ("*GPU" with the solver object; the device is the host back end, so the
// figure measures the emulated kernels and the transfers on this CPU, not a
// GPU). Both on one thread. Counters: milliseconds per step of the "sph"
// row of the timing report, the particle and step counts and the load
// average of the machine at the start.
//
//   ./bench/bench_gpu_sph
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/console_run.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace {

constexpr double kEndTime = 0.01;
constexpr double kSolidEndTime = 4e-6;

enum class Model { fluid, solid, plane };

void write_deck(const std::filesystem::path& file, bool gpu, Model model) {
  std::ofstream out(file);
  const bool solid = model == Model::solid;
  if (model == Model::plane) {
    out << "*UNIT_SYSTEM\nSI\n*PART\n\"water\"\n1, 1\n*MAT_FLUID\n\"water\"\n1, 1000, 1e6, 0, -100, 0, 0\n0\n"
           "*GEOMETRY_BOX\n\"column\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 0.5, 0.0\n"
           "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 24\n1, 1, 0.01, 0.0, 0.0, 0.1, 0.0\n*BC_SYMMETRY\n2, 0, 0, 0, 0.0\n"
           "*LOAD_GRAVITY\n\"earth\"\n2, 1, 0, 0\n*CURVE\n\"g\"\n1\n0.0, 9.81\n10.0, 9.81\n";
  } else if (solid) {
    out << "*UNIT_SYSTEM\nSI\n*MAT_ELASTIC\n\"steel\"\n1, 7850, 210e9, 0.3\n*PART\n\"block\"\n1, 1\n"
           "*GEOMETRY_BOX\n\"block\"\n1, 0\n0.0, 0.0, 0.0, 0.04, 0.01, 0.01\n"
           "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 1000\n1, 1, 0.001, 0.0, 0.0, 1.0, 1.0\n"
           "*SPH_DOMAIN\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n1, 0, 0, 0, 0, 0\n"
           "*INITIAL_VELOCITY\n6, 1, -10.0, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n";
  } else {
    out << "*UNIT_SYSTEM\nSI\n*PART\n\"water\"\n1, 1\n*MAT_FLUID\n\"water\"\n1, 1000, 1e6, 0, -100, 0, 0\n0\n"
           "*GEOMETRY_BOX\n\"block\"\n1, 0\n0.0, 0.0, 0.0, 1.0, 0.25, 1.0\n"
           "*SPH\n0, 0, 0.0, 0.0, 0.0, 0.0, 1\n1, 1, 0.025, 0.0, 0.0, 0.1, 0.0\n"
           "*SPH_DOMAIN\n0.0, 0.0, 0.0, 3.0, 0.25, 0.0\n1, 1, 1, 1, 1, 0\n"
           "*LOAD_GRAVITY\n\"earth\"\n3, 1, 0, 0\n*CURVE\n\"g\"\n1\n0.0, 9.81\n10.0, 9.81\n";
  }
  if (gpu) out << "*GPU\n         0         0         0         0         1\n";
  out << "*OUTPUT\n1.0, 1.0\n*TIME\n" << (solid ? kSolidEndTime : kEndTime) << "\n*END\n";
}

void run_model(benchmark::State& state, bool gpu, Model model) {
  namespace fs = std::filesystem;
  const bool solid = model == Model::solid;
  const char* name = model == Model::plane ? "_plane" : (solid ? "_solid" : "_fluid");
  double load[1] = {0.0};
  getloadavg(load, 1);
  const fs::path folder = fs::temp_directory_path() /
                          ("quentar_bench_gpu_sph_" + std::to_string(getpid()) + (gpu ? "_gpu" : "_cpu") + name);
  fs::create_directories(folder);
  const fs::path deck = folder / "block.k";
  write_deck(deck, gpu, model);
  double seconds = 0.0, dt = 0.0;
  for (auto _ : state) {
    const bench_support::ConsoleRun r =
        gpu ? bench_support::run_on_one_thread(QUENTAR_HOST_BINARY, "QUENTAR_GPU_EMULATION=devices=1", deck, folder)
            : bench_support::run_on_one_thread(QUENTAR_BINARY, "-u QUENTAR_GPU_EMULATION", deck, folder);
    dt = r.first_step();
    // "sph " (two blanks in the search) skips the "sph contact" row.
    seconds = r.seconds("sph ");
    if (r.status != 0 || dt <= 0.0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  const double steps = std::ceil((solid ? kSolidEndTime : kEndTime) / std::max(dt, 1e-30));
  state.counters["particles"] = model == Model::plane ? 5000 : (solid ? 4000 : 16000);
  state.counters["steps"] = steps;
  state.counters["sph_ms_per_step"] = 1e3 * seconds / steps;
  state.counters["load_average"] = load[0];
  fs::remove_all(folder);
}
void SphStep(benchmark::State& state) {
  run_model(state, state.range(0) != 0, state.range(1) != 0 ? Model::solid : Model::fluid);
}
void SphPlaneStep(benchmark::State& state) { run_model(state, state.range(0) != 0, Model::plane); }
BENCHMARK(SphStep)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"emulated_device", "solid"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SphPlaneStep)
    ->ArgsProduct({{0, 1}})
    ->ArgNames({"emulated_device"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
