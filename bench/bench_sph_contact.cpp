// The SPH particle-to-face contact as a user runs it: the quentar executable
// on one thread on a layer of water resting on a plate of hexahedra (every
// bottom particle in contact each step) and on the same layer held high
// above the plate (the search budgets skip every particle). The rate is
// particles times steps per second of the "sph contact" row of the timing
// report; steps from the last row of dt.out.
//
//   ./bench/bench_sph_contact --benchmark_filter=WaterOnPlate
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/console_run.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace fs = std::filesystem;

namespace {

// A free steel plate of n x n hexahedra 0.02 m wide, 0.01 m thick, at z
// from -0.01 to 0; water particles 0.01 m apart over it, `layers` deep, in a
// box starting at height `gap`, falling at 2 m/s.
void write_deck(const fs::path& file, int n, int layers, double gap, int steps_hint) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n*NODE\n";
  const double size = 0.02;
  int id = 0;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) out << ++id << ", " << i * size << ", " << j * size << ", " << (k - 1) * 0.01 << "\n";
  out << "*ELEMENT_SOLID\n";
  const int layer = (n + 1) * (n + 1);
  int e = 0;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = 1 + i + (n + 1) * j, b = a + 1, c = b + n + 1, d = a + n + 1;
      out << ++e << ", 1, " << a << ", " << b << ", " << c << ", " << d << ", " << a + layer << ", " << b + layer
          << ", " << c + layer << ", " << d + layer << "\n";
    }
  const double top = gap + 0.01 * layers;
  out << "*PART\n\"plate\"\n1, 1\n*MAT_ELASTIC\n1, 7850, 2.1e11, 0.3\n*PART\n\"water\"\n2, 2\n*MAT_FLUID\n\"water\"\n"
         "2, 1000, 2.25e6, 0, 0, 0, 0\n0\n*GEOMETRY_BOX\n\"water\"\n1, 0\n0, 0, "
      << gap << ", " << n * size << ", " << n * size << ", " << top
      << "\n*SPH\n6, 1, 0.0, 0.0, 0.0, 0.0, 1\n2, 1, 0.01\n"
         "*INITIAL_VELOCITY\n6, 2, 0, 0, -2, 0, 0, 0\n0, 0, 0, 0, 0, 0\n";
  // About steps_hint steps of the plate's step (some 1.9e-6 s).
  char line[120];
  std::snprintf(line, sizeof line, "*OUTPUT\n1.0, 1.0\n*TIME\n%.4g\n*END\n", steps_hint * 1.9e-6);
  out << line;
}

// Steps of the run: the step column of the last row of dt.out.
double steps_of(const fs::path& folder) {
  std::ifstream in(folder / "dt.out");
  std::string text, last;
  while (std::getline(in, text))
    if (!text.empty() && text[0] != '#') last = text;
  std::istringstream fields(last);
  std::vector<double> v;
  for (double x; fields >> x;) v.push_back(x);
  return v.size() >= 2 ? v[v.size() - 2] : 0.0;
}

void run_case(benchmark::State& state, double gap) {
  const int n = static_cast<int>(state.range(0));
  const int layers = 4;
  const fs::path folder = fs::temp_directory_path() /
                          ("quentar_bench_sph_contact_" + std::to_string(getpid()) + "_" + std::to_string(n));
  fs::create_directories(folder);
  write_deck(folder / "plate.k", n, layers, gap, 100);
  double contact = 0.0, steps = 0.0;
  for (auto _ : state) {
    const bench_support::ConsoleRun r =
        bench_support::run_on_one_thread(QUENTAR_BINARY, "", folder / "plate.k", folder);
    if (r.status != 0) {
      state.SkipWithError(("the run failed: " + r.text.substr(r.text.size() > 400 ? r.text.size() - 400 : 0)).c_str());
      break;
    }
    contact = r.seconds("sph contact");
    steps = steps_of(folder);
    state.SetIterationTime(contact);
  }
  const double particles = static_cast<double>(2 * n) * (2 * n) * layers;
  state.counters["particles"] = particles;
  state.counters["steps"] = steps;
  state.counters["contact_particle_steps_per_s"] = contact > 0.0 ? particles * steps / contact : 0.0;
  fs::remove_all(folder);
}

// The bottom layer starts 0.1 mm above the plate and is in contact from the
// 26th step on.
void WaterOnPlate(benchmark::State& state) { run_case(state, -0.0049); }
// The layer far above the plate: budgets skip the search.
void WaterAbovePlate(benchmark::State& state) { run_case(state, 0.5); }

BENCHMARK(WaterOnPlate)->Arg(25)->Arg(50)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WaterAbovePlate)->Arg(25)->Arg(50)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
