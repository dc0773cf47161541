// Per-step cost of node splitting on a bar of n x 6 x 6 linear hexahedra of
// a splitting material (every node shared by two elements or more is copied
// at set-up). The model is set up once per case in process; each iteration
// is one step as the time loop runs it: the element stage's damage watch
// (its pass over the splitting elements' corners after the materials, timed
// apart as "watch_us"), then the split step: phase 1 (the corners the watch
// listed, split decision, tying of the copies) and the shared normals of
// surface sub-groups (renewed in every third step, when the nodal normals
// are recomputed). "split_us" is the split step's time per step, of which
// "normals_us" the shared normals.
//
// Unbroken: nothing is damaged. Cracked: the corners of the middle layer of
// elements are fully damaged before the timed steps, so the bar is cut
// across its middle in the first step (the same crack whatever n); the timed
// steps then run with the opened crack, its damaged corners and its
// crack-front groups. Items are steps: compare the rate of the two sizes.
//
//   ./bench/bench_node_splitting
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/fracture/node_splitting.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_driver.h"
#include "core/setup/unit_report.h"
#include "tests/input/parser_test_support.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSide = 6;

std::string splitting_bar(int n) {
  const double h = 0.001;
  std::string text = "*UNIT_SYSTEM\n1\n*NODE\n";
  auto id = [&](int i, int j, int l) { return 1 + i + (n + 1) * (j + (kSide + 1) * l); };
  for (int l = 0; l <= kSide; ++l)
    for (int j = 0; j <= kSide; ++j)
      for (int i = 0; i <= n; ++i) text += fmt::format("{}, {}, {}, {}, 0\n", id(i, j, l), h * i, h * j, h * l);
  text += "*ELEMENT_SOLID\n";
  int e = 0;
  for (int l = 0; l < kSide; ++l)
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < n; ++i)
        text += fmt::format("{}, 1, {}, {}, {}, {}, {}, {}, {}, {}\n", ++e, id(i, j, l), id(i + 1, j, l),
                            id(i + 1, j + 1, l), id(i, j + 1, l), id(i, j, l + 1), id(i + 1, j, l + 1),
                            id(i + 1, j + 1, l + 1), id(i, j + 1, l + 1));
  text += "*PART\n\"bar\"\n1, 1\n*PROP_DAMAGE_STRAIN\n\"splitting\"\n1, 3\n0, 0.002\n"
          "*MAT_ELASTIC\n\"elastic\"\n1, 100, 1e7, 0.0, 1\n*TIME\n1e-3\n*END\n";
  return text;
}

float timing_table[kTimerSlots];

bool set_up(benchmark::State& state, const fs::path& folder, int n) {
  fs::create_directories(folder);
  parser_test::fresh_pass_state();
  reset_setup_state();
  setup_unit_systems();
  clear_warning_flags();
  set_node_i2u_hook(nullptr);
  set_output_folder(folder.string());
  if (!open_report_files(false)) {
    state.SkipWithError("cannot open the report files");
    return false;
  }
  parser_test::parse_deck(splitting_bar(n));
  setup_model();
  create_timer_slots(timing_table);
  return true;
}

void tear_down(const fs::path& folder) {
  close_all_units();
  set_output_folder("");
  fs::remove_all(folder);
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One step: the element stage's watch of the corners' damage, then the split
// step, whose nodal normals are recomputed in every third step. Adds the
// seconds of each to `watch` and `split`.
void split_step(long step, double& watch, double& split, double& normals) {
  auto t0 = std::chrono::steady_clock::now();
  begin_split_damage_watch();
  watch_split_damage(ELEMENT_HEXL, 1, model_counts.element_type_counts[ELEMENT_HEXL - 1]);
  watch += seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  node_split_step(pool_r + ip_node_mass, 1);
  const auto t1 = std::chrono::steady_clock::now();
  node_split_step(nullptr, step % 3 == 0 ? 2 : 3);
  normals += seconds_since(t1);
  split += seconds_since(t0);
}

void BM_SplitStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool cracked = state.range(1) != 0;
  const fs::path folder = fs::temp_directory_path() / fmt::format("quentar_bench_split_{}_{}_{}", getpid(), n, cracked);
  if (!set_up(state, folder, n)) return;
  run_clock.dt = integration_state.dt = 1e-8;
  integration_state.time = 0.0;
  double watch = 0.0, split = 0.0, normals = 0.0;
  long step = 0;
  split_step(step++, watch, split, normals);  // the first step takes the initial state
  integration_state.time = 1e-8;
  if (cracked) {
    // Every corner of the two middle layers of elements is failed by damage.
    for (int l = 0; l < kSide; ++l)
      for (int j = 0; j < kSide; ++j)
        for (const int i : {n / 2 - 1, n / 2}) {
          const int e = 1 + i + n * (j + kSide * l);
          for (int k = 1; k <= 8; ++k) set_ip_history_var_b(e, 2, k, 2.0);
        }
    for (int s = 0; s < 3; ++s) split_step(step++, watch, split, normals);
    // The time loop clears the surface-change flag once the surface was rebuilt.
    run_flags.surface_rebuild_state = 0;
  }
  watch = split = normals = 0.0;
  for (auto _ : state) split_step(step++, watch, split, normals);
  state.SetItemsProcessed(state.iterations());
  const double steps = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["watch_us"] = 1e6 * watch / steps;
  state.counters["split_us"] = 1e6 * split / steps;
  state.counters["normals_us"] = 1e6 * normals / steps;
  state.counters["elements"] = static_cast<double>(n) * kSide * kSide;
  state.counters["nodes"] = model_counts.node_count;
  tear_down(folder);
}
BENCHMARK(BM_SplitStep)
    ->Name("SplitStep")
    ->ArgNames({"n", "cracked"})
    ->Args({30, 0})
    ->Args({300, 0})
    ->Args({3000, 0})
    ->Args({30, 1})
    ->Args({300, 1})
    ->Args({3000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
