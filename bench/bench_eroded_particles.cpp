// Eroded elements turned into particles, as a user runs it: the quentar
// executable on one thread on a generated row of n 10 mm cubes of soil (or
// of a reactive explosive) that all erode at the first step (erosion time
// step 1 s) and become particles of their part's reserve block. The same
// deck without the erosion is run too; the difference of the CPU times
// divided by n is the time of one erosion with its conversion (the sphere-packing
// scan of the element's box, the inside tests, the particle values and the
// mass, momentum and energy matching).
//
//   ./bench/bench_eroded_particles --benchmark_filter=SoilCubes
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/run_usage.h"
#include "core/mesh/material_codes.h"

namespace fs = std::filesystem;

namespace {

const char* const kSoil = "*MAT_ELASTIC\n\"soil\"\n1, 2000.0, 1.0e8, 0.3\n";
const char* const kCharge =
    "*MAT_LEE_TARVER\n\"explosive\"\n1, 1900, 3.5e9, 0, 0, 0, 0\n2e8, 0, 1, 7.8e13, -5.0e9, 11.3, 1.13, 0.8938\n"
    "6.5467e11, 7.1236e9, 4.45, 1.2, 0.35, 6.9e9, 0, 0\n0.01, 0.667, 0.667, 0.333, 0, 0, 1e7, 1\n"
    "1, 0, 1, 1, 2, 1e-4, 0, 0\n";

// A row of n cubes along x, moving at 10 m/s, with room for every particle
// they hold in their part's reserve; `erode` erodes them once the time is
// positive, at the second step. The run ends at end_time.
void write_deck(const fs::path& file, int n, bool erode, const char* material, double end_time) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (int i = 0; i <= n; ++i)
    for (int k = 0; k < 4; ++k)
      out << 4 * i + k + 1 << ", " << 0.01 * i << ", " << 0.01 * (k % 2) << ", " << 0.01 * (k / 2) << "\n";
  out << "*ELEMENT_SOLID\n";
  for (int i = 0; i < n; ++i) {
    const int a = 4 * i + 1, b = 4 * (i + 1) + 1;
    out << i + 1 << ", 1, " << a << ", " << b << ", " << b + 1 << ", " << a + 1 << ", " << a + 2 << ", " << b + 2
        << ", " << b + 3 << ", " << a + 3 << "\n";
  }
  out << "*PART\n\"cubes\"\n1, 1, 0, 0.0, 0.0, " << (erode ? "1.0" : "0.0") << ", 0.0, 0.0, " << 1000 * n << "\n"
      << material;
  out << "*INITIAL_VELOCITY\n6, 1, 10.0, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n";
  char line[200];
  std::snprintf(line, sizeof line, "%10.3f%10.3f%10.3f%10.3f%10.3f%10.3f\n", -0.1, -0.1, -0.1, 0.01 * n + 0.1, 0.1,
                0.1);
  out << "*PARTICLE_DOMAIN\n         0         0         1       0.0       0.0       0.0       0.0       0.0\n"
      << line << "         1         1         1         1         1         1\n         0       0.0         0\n";
  std::snprintf(line, sizeof line, "*OUTPUT\n      1.0       1.0\n*TIME\n%10.3e\n*END\n", end_time);
  out << line;
}

// The step size of the run: the dt column of the first row of dt.out.
double first_step_size(const fs::path& folder) {
  std::ifstream in(folder / "dt.out");
  std::string text;
  while (std::getline(in, text))
    if (!text.empty() && text[0] != '#') break;
  double time = 0.0, dt = 0.0;
  std::sscanf(text.c_str(), "%lf %lf", &time, &dt);
  return dt;
}

using bench_support::RunUsage;
using bench_support::run_quentar;

void run_cubes(benchmark::State& state, const char* material, const std::string& tag) {
  const int n = static_cast<int>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / ("quentar_bench_" + tag + "_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path deck = folder / "cubes.k";
  double per_element = 0.0;
  for (auto _ : state) {
    // One step for the step size, then two steps with and without erosion.
    write_deck(deck, n, false, material, 1.0e-4);
    run_quentar(deck, folder);
    const double end_time = 1.5 * first_step_size(folder);
    write_deck(deck, n, false, material, end_time);
    const RunUsage plain = run_quentar(deck, folder);
    write_deck(deck, n, true, material, end_time);
    const RunUsage converted = run_quentar(deck, folder);
    if (plain.status != 0 || converted.status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    const double seconds = converted.cpu_seconds - plain.cpu_seconds;
    per_element = seconds / n;
    if (!fs::exists(folder / "eroded_elements.info")) state.SkipWithError("no element eroded");
    state.SetIterationTime(seconds > 0.0 ? seconds : 1e-9);
  }
  state.counters["elements"] = n;
  state.counters["ms_per_element"] = 1e3 * per_element;
  fs::remove_all(folder);
}

void SoilCubes(benchmark::State& state) { run_cubes(state, kSoil, "eroded_soil"); }
BENCHMARK(SoilCubes)->Arg(400)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void ChargeCubes(benchmark::State& state) { run_cubes(state, kCharge, "eroded_charge"); }
BENCHMARK(ChargeCubes)->Arg(400)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
