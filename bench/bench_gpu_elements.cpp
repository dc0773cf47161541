// The element stages of a block of 16,000 linear hexahedra (40 x 40 x 10,
// 1 mm cells of elastic steel, stretched and sheared by its initial
// velocity), as a user runs it: once by the quentar executable on the CPU,
// once by quentar_host with element processing on one emulated device
// ("*GPU 0, 1"; the device is the host back end, so the figure measures the
// emulation of the device kernels, transfers and assembly on this CPU, not
// a GPU). Both on one thread. The counters are milliseconds per step of the
// strain stage ("strains and rotations"), of the stress stage ("stress
// update": on the device with the emulated device) and of the force stage
// ("internal forces") from each run's timing report, and the load average
// of the machine at the start.
//
//   ./bench/bench_gpu_elements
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
  out << "*PART\n\"block\"\n         1         1\n*MAT_ELASTIC\n\"steel\"\n"
         "         1    7850.0    2.1e11       0.3\n"
         "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n0.02, 0.02, 0.005, 100, -50, 20\n";
  if (gpu) out << "*GPU\n         0         1\n";
  const double t_end = kSteps * 0.6 * 0.001 / 5900.0;
  std::snprintf(line, sizeof line, "*OUTPUT\n1.0, %.6e\n*TIME\n%.6e, 0.6\n*END\n", t_end, t_end);
  out << line;
}

struct StageSeconds {
  double strains = 0.0, stresses = 0.0, forces = 0.0, dt = 0.0;
  int status = -1;
};

StageSeconds run(const std::string& binary, const std::string& environment, const fs::path& deck,
                 const fs::path& folder) {
  const bench_support::ConsoleRun r = bench_support::run_on_one_thread(binary, environment, deck, folder);
  StageSeconds s;
  s.status = r.status;
  s.strains = r.seconds("strains and rotations");
  s.forces = r.seconds("internal forces");
  s.stresses = r.seconds("stress update");
  s.dt = r.first_step();
  return s;
}

void ElementStages(benchmark::State& state) {
  const bool gpu = state.range(0) != 0;
  double load[1] = {0.0};
  getloadavg(load, 1);
  const fs::path folder =
      fs::temp_directory_path() / ("quentar_bench_gpu_elements_" + std::to_string(getpid()) + (gpu ? "_gpu" : "_cpu"));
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
    state.SetIterationTime(s.strains + s.stresses + s.forces);
  }
  const double steps = std::ceil(kSteps * 0.6 * 0.001 / 5900.0 / std::max(s.dt, 1e-30));
  state.counters["elements"] = kNx * kNy * kNz;
  state.counters["steps"] = steps;
  state.counters["strains_ms_per_step"] = 1e3 * s.strains / steps;
  state.counters["stresses_ms_per_step"] = 1e3 * s.stresses / steps;
  state.counters["forces_ms_per_step"] = 1e3 * s.forces / steps;
  state.counters["load_average"] = load[0];
  fs::remove_all(folder);
}
BENCHMARK(ElementStages)->Arg(0)->Arg(1)->ArgName("emulated_device")->UseManualTime()->Iterations(1)->Unit(
    benchmark::kMillisecond);

}  // namespace
