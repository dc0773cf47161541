// Costs of the embedded Python interpreter.
//
// BM_PythonExpressionCall: one call of a Python function from an expression
// (the expression engine's hook: one real in, one real out, the lock taken
// and released), in the benchmark process. The counter is microseconds per
// call; the bar is 2 us.
//
// BM_ElasticBlock: the stress update of a free 20 x 20 x 20 block of linear
// hexahedra (8 points each, 64,000 points) squeezed by its initial velocity,
// run by the quentar executable on one thread for 1 ms, once with the
// built-in elastic material and once with the Python elastic material of
// tests/extensions/python/elastic.py (the same arithmetic through the batch
// interface of the module "quentar"). The counters are microseconds of the
// "stress update" timer per point and step, and the load average at the
// start.
//
//   ./bench/bench_python
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/expressions/expression_state.h"
#include "core/extensions/python.h"
#include "core/input/python_hooks.h"
#include "core/mesh/material_codes.h"
#include "tests/support/build_paths.h"

namespace fs = std::filesystem;

namespace {

fs::path bench_folder(const std::string& leaf) {
  const fs::path folder = fs::temp_directory_path() / ("quentar_bench_python_" + std::to_string(::getpid())) / leaf;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

double load_average() {
  double load = 0.0;
  return getloadavg(&load, 1) == 1 ? load : -1.0;
}

void BM_PythonExpressionCall(benchmark::State& state) {
  static bool ready = false;
  static std::int32_t number = 0;
  if (!ready) {
    const fs::path folder = bench_folder("call");
    std::ofstream(folder / "bench_functions.py") << "def same(x):\n    return x\n";
    python_modules_reset();
    python_init("quentar", folder.string());
    python_add_module((folder / "bench_functions.py").string());
    if (!python_register_function()("bench_functions.same", number)) state.SkipWithError("not registered");
    ready = true;
  }
  const PythonCallFn call = python_call_function();
  double x = 0.5, results[kSlotPositions];
  std::int32_t returned = 0;
  for (auto _ : state) {
    call(number, 1, &x, returned, results);
    benchmark::DoNotOptimize(results[0]);
    x += 1e-9;
  }
  state.counters["load"] = load_average();
}
BENCHMARK(BM_PythonExpressionCall)->Unit(benchmark::kMicrosecond);

void write_block(const fs::path& file, bool python) {
  std::ofstream out(file);
  out << "*UNIT_SYSTEM\nSI\n";
  if (python) out << "*SCRIPT_PYTHON\n" << QUENTAR_SOURCE_DIR << "/tests/extensions/python/elastic.py\n";
  out << "*PART\n\"block\"\n1, 1\n";
  out << (python ? "*MAT_USER_PYTHON_1\nelastic\n" : "*MAT_ELASTIC\n") << "1, 1000, 1e7, 0.3\n";
  out << "*COMPONENT_BOX\n\"block\"\n"
         "         7         1        20        20        20         0         0\n"
         "       0.2       0.2       0.2       0.0       0.0       0.0\n"
         "*FUNCTION\n\"squeeze\"\n7\n-10.0*Z\n*INITIAL_VELOCITY\n6, 1, 0, 0, fcn(7), 0, 0, 0\n"
         "*OUTPUT\n1.0, 1.0\n*TIME\n1.0e-3\n*END\n";
}

// The "stress update" seconds of the timing report and the number of steps
// (last row of dt.out); status of the run.
struct BlockRun {
  double stress_seconds = 0.0;
  double steps = 0.0;
  int status = -1;
};

BlockRun run_block(bool python) {
  const fs::path folder = bench_folder(python ? "python" : "builtin");
  write_block(folder / "block.k", python);
  const std::string command = "cd '" + folder.string() + "' && OMP_NUM_THREADS=1 '" + QUENTAR_BINARY +
                              "' i=block.k > console.txt 2>&1";
  BlockRun r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream console(folder / "console.txt");
  const std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
  const std::size_t at = text.rfind("\n stress update ");
  if (at != std::string::npos) r.stress_seconds = std::atof(text.c_str() + at + 16);
  std::ifstream dt(folder / "dt.out");
  std::string line, last;
  while (std::getline(dt, line))
    if (!line.empty() && line[0] != '#') last = line;
  std::istringstream fields(last);
  std::string field;
  for (int k = 0; k < 13 && fields >> field; ++k) r.steps = std::atof(field.c_str());
  return r;
}

void BM_ElasticBlock(benchmark::State& state) {
  const bool python = state.range(0) == 1;
  const double load = load_average();
  BlockRun r;
  for (auto _ : state) r = run_block(python);
  if (r.status != 0 || r.steps <= 0.0) {
    state.SkipWithError("the run failed");
    return;
  }
  constexpr double kPoints = 20.0 * 20.0 * 20.0 * 8.0;
  state.SetLabel(python ? "Python elastic" : "built-in elastic");
  state.counters["us_per_point_step"] = 1e6 * r.stress_seconds / (kPoints * r.steps);
  state.counters["steps"] = r.steps;
  state.counters["load"] = load;
}
BENCHMARK(BM_ElasticBlock)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
