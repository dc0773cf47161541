// Model set-up of large generated meshes, as a user runs it: the quentar
// executable in set-up-only mode ("m=4") on one thread, on cubes of 27,000,
// 250,047 and 1,000,000 linear hexahedra and on a plate of 300 x 300 x 1;
// and the two larger cubes run through two time steps.
// Each case writes its command file once, runs the executable once per
// iteration and reports the CPU seconds of the run (user plus system, taken
// from the finished process, so other work on the machine does not count)
// and its peak resident memory, in total and per element.
//
//   ./bench/bench_setup_scaling --benchmark_filter=Cube/30
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/block_mesh.h"
#include "bench/run_usage.h"
#include "core/mesh/material_codes.h"

namespace fs = std::filesystem;

namespace {

// A block of nx x ny x nz unit-spaced linear hexahedra of elastic steel,
// run to `end_time` (0.001 s; 3e-6 s are two time steps).
void write_block_deck(const fs::path& file, int nx, int ny, int nz, const char* end_time = "0.001") {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  bench_support::write_block_mesh(out, nx, ny, nz, 0.01);
  out << "*PART\n\"block\"\n         1         1\n*MAT_ELASTIC\n\"steel\"\n"
         "         1    7850.0    2.1e11       0.3\n*TIME\n     "
      << end_time << "\n*END\n";
}

using bench_support::RunUsage;
using bench_support::run_quentar;

void measure(benchmark::State& state, int nx, int ny, int nz, bool setup_only) {
  const fs::path folder = fs::temp_directory_path() / ("quentar_bench_setup_" + std::to_string(getpid()) + "_" +
                                                       std::to_string(nx) + "x" + std::to_string(ny) + "x" +
                                                       std::to_string(nz));
  fs::create_directories(folder);
  const fs::path deck = folder / "block.k";
  write_block_deck(deck, nx, ny, nz, setup_only ? "0.001" : "3e-6");
  const double elements = static_cast<double>(nx) * ny * nz;
  RunUsage usage;
  for (auto _ : state) {
    usage = run_quentar(deck, folder, setup_only);
    if (usage.status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(usage.cpu_seconds);
  }
  state.counters["elements"] = elements;
  state.counters["cpu_s"] = usage.cpu_seconds;
  state.counters["peak_MB"] = usage.peak_bytes / 1e6;
  state.counters["cpu_us_per_element"] = 1e6 * usage.cpu_seconds / elements;
  state.counters["peak_KB_per_element"] = usage.peak_bytes / 1e3 / elements;
  fs::remove_all(folder);
}

void Cube(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  measure(state, n, n, n, true);
}
BENCHMARK(Cube)->Arg(30)->Arg(63)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The same cube run through two time steps: the peak memory of a run that
// goes on, which also holds what the time loop writes first (stresses,
// strains, the identity start tensors of the points).
void CubeTwoSteps(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  measure(state, n, n, n, false);
}
BENCHMARK(CubeTwoSteps)->Arg(63)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void Plate(benchmark::State& state) { measure(state, 300, 300, 1, true); }
BENCHMARK(Plate)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
