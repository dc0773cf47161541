// The selective-mass-scaling solve on the host and on an emulated device
// (the device code run on the CPU by the host back end), as a user runs it:
// a block of 16,000 linear hexahedra (40 x 40 x 10, 1 mm cells of elastic
// steel, stretched by its initial velocity) with "*SMS" of factor 3, about
// 30 steps on one thread: the quentar executable, and quentar_host with
// one emulated device and "*GPU" field 1. The counters are the
// milliseconds per step of the acceleration stage (which holds the solve)
// and the load average of the machine at the start. On the emulated device
// the figure shows the cost of the device algorithm run serially on the
// CPU (all three directions in one iteration, full rows), not the speed of
// a GPU.
//
//   ./bench/bench_gpu_sms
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

constexpr int kNx = 40, kNy = 40, kNz = 10;
// About 30 steps of the scaled block.
constexpr double kEnd = 30.0 * 0.6 * 0.001 / 5900.0 * 1.9235;

void write_deck(const fs::path& file, bool device) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  if (device) out << "*GPU\n         1         0\n";
  bench_support::write_block_mesh(out, kNx, kNy, kNz, 0.001);
  out << "*PART\n\"block\"\n         1         1\n*MAT_ELASTIC\n\"steel\"\n"
         "         1    7850.0    2.1e11       0.3\n"
         "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n0.02, 0.02, 0.005, 100, -50, 20\n"
         "*SMS\n         6         1       3.0       0.0       0.0\n";
  char line[160];
  std::snprintf(line, sizeof line, "*OUTPUT\n1.0, %.6e\n*TIME\n%.6e, 0.6\n*END\n", kEnd, kEnd);
  out << line;
}

void SmsSolve(benchmark::State& state) {
  const bool device = state.range(0) != 0;
  double load[1] = {0.0};
  getloadavg(load, 1);
  const fs::path folder = fs::temp_directory_path() /
                          ("quentar_bench_gpu_sms_" + std::to_string(getpid()) + (device ? "_device" : "_host"));
  fs::create_directories(folder);
  const fs::path deck = folder / "block.k";
  write_deck(deck, device);
  bench_support::ConsoleRun r;
  for (auto _ : state) {
    r = bench_support::run_on_one_thread(device ? QUENTAR_HOST_BINARY : QUENTAR_BINARY,
                                         device ? "QUENTAR_GPU_EMULATION=devices=1" : "-u QUENTAR_GPU_EMULATION",
                                         deck, folder);
    if (r.status != 0 || r.first_step() <= 0.0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(r.seconds("total time"));
  }
  const double steps = std::ceil(kEnd / std::max(r.first_step(), 1e-30));
  state.counters["steps"] = steps;
  state.counters["acceleration_ms_per_step"] = 1e3 * r.seconds("acceleration") / steps;
  state.counters["load_average"] = load[0];
  fs::remove_all(folder);
}
BENCHMARK(SmsSolve)->Arg(0)->Arg(1)->ArgName("device")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
