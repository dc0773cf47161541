// The particle step of a closed 1 m box of air at rest (10^5 particles) and
// of the same box with a TNT sphere of radius 0.1 m detonated at its centre
// (2 x 10^4 particles, more than half of them in the charge),
// as a user runs them on one thread: once on the CPU particle step, once
// with "*GPU 0, 0, 1" on one emulated device (quentar_host; the device is
// the host back end, so the figure measures the particle kernels, the sort
// and the transfers on this CPU, not a GPU). The rate is particles times
// steps per second of the "discrete particles" row of the timing report.
//
//   ./bench/bench_gpu_particles
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "bench/console_run.h"
#include "tests/support/build_paths.h"

namespace fs = std::filesystem;

namespace {

void write_deck(const fs::path& file, long particles, bool gpu, bool charge, double end_time) {
  std::ofstream out(file);
  char line[200];
  std::snprintf(line, sizeof line, "%10d%10d%10ld", 0, 0, particles);
  out << "*UNIT_SYSTEM\nSI\n*PARTICLE_DOMAIN\n" << line
      << "\n       0.0       0.0       0.0       1.0       1.0       1.0\n"
         "         1         1         1         1         1         1\n         0       0.0         0\n"
         "*PARTICLE_AIR\n\"air\"\n         1\nAIR                0\n";
  if (charge)
    out << "*PARTICLE_HE\n\"charge\"\n         2\nTNT                1\n*GEOMETRY_SPHERE\n\"charge\"\n         1         0\n"
           "       0.5       0.5       0.5       0.1       0.0\n       0.0\n*PARTICLE_DETONATION\n\"centre\"\n"
           "         1         0\n       0.5       0.5       0.5       0.0       0.0       0.0         0\n";
  if (gpu) out << "*GPU\n         0         0         1\n";
  // History rows every step: dt.out then counts the steps.
  std::snprintf(line, sizeof line, "%10.3e%10.3e\n*TIME\n%10.3e\n*END\n", end_time, 1e-12, end_time);
  out << "*OUTPUT\n" << line;
}

// Steps of the run: the rows of dt.out, written every step.
double step_count(const fs::path& folder) {
  std::ifstream in(folder / "dt.out");
  std::string text;
  double rows = 0.0;
  while (std::getline(in, text))
    if (!text.empty() && text[0] != '#') rows += 1.0;
  return rows;
}

void run_box(benchmark::State& state, bool gpu, bool charge) {
  const long particles = charge ? 20000 : 100000;
  // About 20 steps of the air's step r / v_thermal (the charge's shorter
  // steps give more).
  const double radius = std::cbrt(0.03 * 3.0 / (4.0 * M_PI * particles));
  const double end_time = 20.0 * radius / std::sqrt(3.0 * 8.3145 * 293.0 / 0.029);
  const fs::path folder = fs::temp_directory_path() / ("quentar_bench_gpu_particles_" + std::to_string(getpid()) +
                                                       (gpu ? "_gpu" : "_cpu") + (charge ? "_charge" : "_air"));
  fs::create_directories(folder);
  const fs::path deck = folder / "box.k";
  write_deck(deck, particles, gpu, charge, end_time);
  double seconds = 0.0, steps = 0.0;
  for (auto _ : state) {
    const bench_support::ConsoleRun r = bench_support::run_on_one_thread(
        QUENTAR_HOST_BINARY, gpu ? "QUENTAR_GPU_EMULATION=devices=1" : "-u QUENTAR_GPU_EMULATION", deck, folder);
    seconds = r.seconds("discrete particles");
    steps = step_count(folder);
    if (r.status != 0 || seconds <= 0.0 || steps <= 0.0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["particles"] = static_cast<double>(particles);
  state.counters["steps"] = steps;
  state.counters["particle_steps_per_s"] = seconds > 0.0 ? static_cast<double>(particles) * steps / seconds : 0.0;
  fs::remove_all(folder);
}

void ParticleStep(benchmark::State& state) { run_box(state, state.range(0) != 0, state.range(1) != 0); }
BENCHMARK(ParticleStep)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"emulated_device", "charge"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
