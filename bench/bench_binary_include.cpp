// Binary includes of element states at set-up, as a user runs them: a cube
// of n x n x n linear hexahedra (8 points each) is set up by the quentar
// executable in set-up-only mode ("m=4") on one thread, once with a
// "*INCLUDE_BINARY" state file holding every point (4 integers and 83 reals
// each, sub-blocks of kind 1003) and once without; both CPU times are
// reported, with the state file's size and the time per point of the
// difference. The state file is generated here, not checked in.
//
//   ./bench/bench_binary_include --benchmark_filter=Cube/50    (1M points, 0.7 GB)
//   ./bench/bench_binary_include --benchmark_filter=Cube/100   (8M points, 5.4 GB)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/block_mesh.h"
#include "bench/run_usage.h"
#include "core/database/file_units.h"
#include "core/mesh/material_codes.h"
#include "core/persist/state_files.h"

namespace fs = std::filesystem;

namespace {

void write_cube(const fs::path& file, int n, bool include) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  if (include) out << "*INCLUDE_BINARY\nstates.bin\n";
  bench_support::write_block_mesh(out, n, n, n, 0.01);
  out << "*PART\n\"block\"\n         1         1\n*MAT_JC\n\"copper\"\n"
         "1, 8960.0, 124.0e9, 0.34\n90.0e6, 292.0e6, 0.31, 0.025, 1.09, 293.0, 1356.0, 1.0\n383.0, 0.9\n"
         "*TIME\n0.001\n*END\n";
}

// Every point of every element with a small shear state.
bool write_states(const fs::path& file, int n) {
  constexpr int unit = 400;
  if (!open_unit(unit, file.string(), {UnitStatus::replace, UnitForm::unformatted})) return false;
  bool ok = write_state_block_type(unit, kStateBlockType);
  ElementStateWriter writer(unit);
  double reals[kStateFullReals] = {1.25e-7, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  reals[13] = 1.0e6;
  reals[19] = 1.0e-5;
  reals[24] = 293.0;
  reals[kStateFullReals - 1] = 1.0e-6;
  const std::int64_t elements = static_cast<std::int64_t>(n) * n * n;
  for (std::int64_t e = 1; e <= elements; ++e)
    for (int p = 1; p <= 8; ++p) {
      const std::int32_t ints[4] = {static_cast<std::int32_t>(e), 2, p, 2};
      writer.add(ints, reals);
    }
  ok = writer.finish() && ok;
  return close_unit(unit) && ok;
}

void Cube(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path folder =
      fs::temp_directory_path() / ("quentar_bench_binary_" + std::to_string(getpid()) + "_" + std::to_string(n));
  fs::create_directories(folder);
  write_cube(folder / "with.k", n, true);
  write_cube(folder / "without.k", n, false);
  if (!write_states(folder / "states.bin", n)) {
    state.SkipWithError("the state file could not be written");
    fs::remove_all(folder);
    return;
  }
  bench_support::RunUsage with, without;
  for (auto _ : state) {
    with = bench_support::run_quentar(folder / "with.k", folder, true);
    without = bench_support::run_quentar(folder / "without.k", folder, true);
    if (with.status != 0 || without.status != 0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(with.cpu_seconds);
  }
  const double points = 8.0 * n * n * n;
  state.counters["points"] = points;
  state.counters["file_MB"] = static_cast<double>(fs::file_size(folder / "states.bin")) / 1e6;
  state.counters["cpu_s_with"] = with.cpu_seconds;
  state.counters["cpu_s_without"] = without.cpu_seconds;
  state.counters["include_us_per_point"] = 1e6 * (with.cpu_seconds - without.cpu_seconds) / points;
  state.counters["peak_MB_with"] = with.peak_bytes / 1e6;
  state.counters["peak_MB_without"] = without.peak_bytes / 1e6;
  fs::remove_all(folder);
}

}  // namespace

BENCHMARK(Cube)->Arg(20)->Arg(50)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
