// The selective-mass-scaling solve against the element stages on a block of
// 100,000 linear hexahedra (100 x 100 x 10, 1 mm cells of elastic steel,
// stretched by its initial velocity so that every node carries a force), as
// a user runs it: the quentar executable on one thread, once with "*SMS" of
// factor 3 on the block and once without. The timing report of each run
// gives the seconds of the acceleration stage (with SMS: the assembly and
// the conjugate-gradient solve of M a = f) and of the element stages
// (strains and rotations, stress update, internal forces); the counters are
// milliseconds per step, and the load average of the machine at the start.
//
//   ./bench/bench_sms_solve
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
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNx = 100, kNy = 100, kNz = 10;

void write_deck(const fs::path& file, bool sms, double t_end) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  bench_support::write_block_mesh(out, kNx, kNy, kNz, 0.001);
  char line[160];
  out << "*PART\n\"block\"\n         1         1\n*MAT_ELASTIC\n\"steel\"\n"
         "         1    7850.0    2.1e11       0.3\n"
         "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 0\n0.05, 0.05, 0.005, 100, -50, 20\n";
  if (sms) out << "*SMS\n         6         1       3.0       0.0       0.0\n";
  std::snprintf(line, sizeof line, "*OUTPUT\n1.0, %.6e\n*TIME\n%.6e, 0.6\n*END\n", t_end, t_end);
  out << line;
}

struct StageSeconds {
  double acceleration = 0.0, elements = 0.0, total = 0.0, dt = 0.0;
  int status = -1;
};

// Runs quentar on one thread in the folder and reads its timing report and
// its first step size from the console output.
StageSeconds run(const fs::path& deck, const fs::path& folder) {
  const bench_support::ConsoleRun r = bench_support::run_on_one_thread(QUENTAR_BINARY, "", deck, folder);
  StageSeconds s;
  s.status = r.status;
  s.acceleration = r.seconds("acceleration");
  s.elements = r.seconds("strains and rotations") + r.seconds("stress update") + r.seconds("internal forces");
  s.total = r.seconds("total time");
  s.dt = r.first_step();
  return s;
}

void SmsBlock(benchmark::State& state) {
  const bool sms = state.range(0) != 0;
  double load[1] = {0.0};
  getloadavg(load, 1);
  const fs::path folder =
      fs::temp_directory_path() / ("quentar_bench_sms_" + std::to_string(getpid()) + (sms ? "_sms" : "_lumped"));
  fs::create_directories(folder);
  const fs::path deck = folder / "block.k";
  // About 40 steps of the scaled run (the lumped run takes sqrt(3.7) times
  // as many).
  const double dt_lumped = 0.6 * 0.001 / 5900.0;
  write_deck(deck, sms, 40.0 * dt_lumped * std::sqrt(3.7));
  StageSeconds s;
  for (auto _ : state) {
    s = run(deck, folder);
    if (s.status != 0 || s.dt <= 0.0) {
      state.SkipWithError("the run failed");
      break;
    }
    state.SetIterationTime(s.total);
  }
  const double steps = std::ceil(40.0 * dt_lumped * std::sqrt(3.7) / std::max(s.dt, 1e-30));
  state.counters["elements"] = kNx * kNy * kNz;
  state.counters["steps"] = steps;
  state.counters["dt_us"] = 1e6 * s.dt;
  state.counters["acceleration_ms_per_step"] = 1e3 * s.acceleration / steps;
  state.counters["element_stages_ms_per_step"] = 1e3 * s.elements / steps;
  state.counters["load_average"] = load[0];
  fs::remove_all(folder);
}
BENCHMARK(SmsBlock)->Arg(1)->Arg(0)->ArgName("sms")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
