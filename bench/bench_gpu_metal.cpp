// The stress update of a block of 16,000 linear hexahedra (40 x 40 x 10,
// 1 mm cells of *MAT_METAL steel with a tabulated flow stress of low
// initial yield, 30 % kinematic hardening and the rate factor, stretched and
// sheared by its initial velocity so that every point yields), as a user
// runs it: once by the quentar executable on the CPU, once by quentar_host
// with its stresses updated on one emulated device ("*GPU 0, 1"; the device
// is the host back end, so the figure measures the device metal kernel and
// its transfers emulated on this CPU, not a GPU). Both on one thread. The
// counters are milliseconds per step of the stress stage ("stress update")
// from each run's timing report, and the load average of the machine at
// the start.
//
//   ./bench/bench_gpu_metal
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/block_mesh.h"
#include "bench/console_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNx = 40, kNy = 40, kNz = 10;
constexpr int kSteps = 40;

void write_deck(const fs::path& file, bool gpu) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  bench_support::write_block_mesh(out, kNx, kNy, kNz, 0.001);
  char line[160];
  out << "*PART\n\"block\"\n         1         1\n*MAT_METAL\n\"steel\"\n"
         "1, 7850.0, 2.1e11, 0.3\n2, 0.3, 0, 0.02, 1.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
         "*CURVE\n\"flow stress\"\n2\n0.0, 1.0e7\n0.001, 2.0e7\n0.01, 5.0e7\n1.0, 6.0e8\n"
         "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n0.02, 0.02, 0.005, 100, -50, 20\n";
  if (gpu) out << "*GPU\n         0         1\n";
  const double t_end = kSteps * 0.6 * 0.001 / 5900.0;
  std::snprintf(line, sizeof line, "*OUTPUT\n1.0, %.6e\n*TIME\n%.6e, 0.6\n*END\n", t_end, t_end);
  out << line;
}

struct StageSeconds {
  double stresses = 0.0, dt = 0.0;
  int status = -1;
};

StageSeconds run(const std::string& binary, const std::string& environment, const fs::path& deck,
                 const fs::path& folder) {
  const bench_support::ConsoleRun r = bench_support::run_on_one_thread(binary, environment, deck, folder);
  StageSeconds s;
  s.status = r.status;
  s.stresses = r.seconds("stress update");
  s.dt = r.first_step();
  return s;
}

void MetalStresses(benchmark::State& state) {
  const bool gpu = state.range(0) != 0;
  double load[1] = {0.0};
  getloadavg(load, 1);
  const fs::path folder =
      fs::temp_directory_path() / ("quentar_bench_gpu_metal_" + std::to_string(getpid()) + (gpu ? "_gpu" : "_cpu"));
  fs::create_directories(folder);
  const fs::path deck = folder / "block.k";
  write_deck(deck, gpu);
  StageSeconds s;
  for (auto _ : state) {
    s = gpu ? run(QUENTAR_HOST_BINARY, "QUENTAR_GPU_EMULATION=devices=1,memory_mb=4096", deck, folder)
            : run(QUENTAR_BINARY, "-u QUENTAR_GPU_EMULATION", deck, folder);
    if (s.status != 0 || s.dt <= 0.0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(s.stresses);
  }
  const double steps = std::ceil(kSteps * 0.6 * 0.001 / 5900.0 / std::max(s.dt, 1e-30));
  state.counters["elements"] = kNx * kNy * kNz;
  state.counters["steps"] = steps;
  state.counters["stresses_ms_per_step"] = 1e3 * s.stresses / steps;
  state.counters["load_average"] = load[0];
  fs::remove_all(folder);
}
BENCHMARK(MetalStresses)->Arg(0)->Arg(1)->ArgName("emulated_device")->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
