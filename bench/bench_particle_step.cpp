// The particle step as a user runs it: the quentar executable on one
// thread on a closed 1 m box of air at rest, for 10^5 and 10^6 particles,
// of packed soil grains and of water as SPH-coupled particles.
// The set-up alone (termination time 0) is run first and its CPU time taken
// off the CPU time of a run of about 20 steps; the rate is particles times
// steps per CPU second of the steps (gas cells, collision search and
// collisions, motion in the box, energies and the output of the run).
//
//   ./bench/bench_particle_step --benchmark_filter=ClosedAirBox/1000000
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/run_usage.h"
#include "core/mesh/material_codes.h"

namespace fs = std::filesystem;

namespace {

// The sub-domain of the box: air at rest, or damp soil (grain stiffness
// 1e8 Pa, friction 0.3, damping ratio 0.1) whose packed grains touch.
const char* const kAir = "*PARTICLE_AIR\n\"air\"\n         1\nAIR                0\n";
const char* const kSoil =
    "*PARTICLE_SOIL\n\"ground\"\n         1\nUSER               0\n"
    "    1800.0     1.0e8       0.3       0.1       0.6       1.0\n";

void write_deck(const fs::path& file, long particles, double end_time, const char* sub_domain = kAir) {
  std::ofstream out(file);
  char line[200];
  std::snprintf(line, sizeof line, "%10d%10d%10ld", 0, 0, particles);
  out << "*UNIT_SYSTEM\nSI\n*PARTICLE_DOMAIN\n" << line
      << "\n       0.0       0.0       0.0       1.0       1.0       1.0\n"
         "         1         1         1         1         1         1\n         0       0.0         0\n"
      << sub_domain;
  std::snprintf(line, sizeof line, "%10.3e%10.3e\n*TIME\n%10.3e\n*END\n", end_time, end_time, end_time);
  out << "*OUTPUT\n" << line;
}

// The step size of the run: the dt column of the first row of dt.out (the
// last step is shortened to end at the termination time).
double first_step_size(const fs::path& folder) {
  std::ifstream in(folder / "dt.out");
  std::string text, first;
  while (first.empty() && std::getline(in, text))
    if (!text.empty() && text[0] != '#') first = text;
  std::istringstream fields(first);
  double time = 0.0, dt = 0.0;
  fields >> time >> dt;
  return dt;
}

using bench_support::RunUsage;
using bench_support::run_quentar;

// Runs the box of `particles` particles of one sub-domain to `end_time`
// (the set-up alone first) and records particles x steps per CPU second of
// the steps.
void run_box(benchmark::State& state, long particles, const char* sub_domain, double end_time, const std::string& tag) {
  const fs::path folder = fs::temp_directory_path() /
                          ("quentar_bench_" + tag + "_" + std::to_string(getpid()) + "_" + std::to_string(particles));
  fs::create_directories(folder);
  const fs::path deck = folder / "particles.k";
  double rate = 0.0, steps = 0.0, step_seconds = 0.0;
  for (auto _ : state) {
    write_deck(deck, particles, 0.0, sub_domain);
    const RunUsage setup = run_quentar(deck, folder);
    write_deck(deck, particles, end_time, sub_domain);
    const RunUsage run = run_quentar(deck, folder);
    if (setup.status != 0 || run.status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    const double dt = first_step_size(folder);
    steps = dt > 0.0 ? std::ceil(end_time / dt - 0.01) : 0.0;
    step_seconds = run.cpu_seconds - setup.cpu_seconds;
    rate = step_seconds > 0.0 ? particles * steps / step_seconds : 0.0;
    state.SetIterationTime(step_seconds);
  }
  state.counters["particles"] = static_cast<double>(particles);
  state.counters["steps"] = steps;
  state.counters["particle_steps_per_s"] = rate;
  fs::remove_all(folder);
}

void ClosedAirBox(benchmark::State& state) {
  const long particles = static_cast<long>(state.range(0));
  // Particle radius from the co-volume 0.03 of air, step r / v_thermal.
  const double radius = std::cbrt(0.03 * 3.0 / (4.0 * M_PI * particles));
  run_box(state, particles, kAir, 20.0 * radius / std::sqrt(3.0 * 8.3145 * 293.0 / 0.029), "particle_step");
}
BENCHMARK(ClosedAirBox)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A closed 1 m box filled with packed soil grains: the soil contact with
// its contact lists (grid, pair law, history look-up) dominates the step.
// About 20 steps of the soil's time-step candidate sqrt(rho / K) r.
void SoilBox(benchmark::State& state) {
  const long particles = static_cast<long>(state.range(0));
  const double radius = std::cbrt(0.6 * 3.0 / (4.0 * M_PI * particles));
  run_box(state, particles, kSoil, 20.0 * std::sqrt(1800.0 / 1.0e8) * radius, "soil_step");
}
BENCHMARK(SoilBox)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// A closed 1 m box filled with water as SPH-coupled particles on their
// lattice (shifting on): the SPH update (neighbour grid and lists, density,
// velocity gradient, stress, pair forces, shifting) dominates the step.
// About 20 steps of the candidate 0.5 r / c with r = 1.4 spacings.
const char* const kWater =
    "*PARTICLE_SPH\n\"water\"\n         1\n5                  0       1.0\n"
    "*MAT_FLUID\n\"water\"\n         5    1000.0     2.2e9\n";
void SphFluidBox(benchmark::State& state) {
  const long particles = static_cast<long>(state.range(0));
  const double spacing = 1.0 / std::cbrt(static_cast<double>(particles));
  run_box(state, particles, kWater, 20.0 * 0.7 * spacing / std::sqrt(2.2e9 / 1000.0), "sph_step");
}
BENCHMARK(SphFluidBox)->Arg(10000)->Arg(100000)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
