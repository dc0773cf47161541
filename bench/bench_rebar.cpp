// Embedded rebar in a block of n x n x n linear hexahedra (side 0.1 m) with
// a *COMPONENT_REBAR cage of k x k x k grid intervals, each split into m + 1
// bars. The model is set up once per case in process.
//
// HostSearch: one complete embedding of every rebar node (bucket grid of the
// solids, natural coordinates in the candidates); items are rebar nodes, so
// a rate that holds from 10^4 to 10^5 nodes shows a search linear in them.
// BarStep: the per-step rebar stages of one step (bar forces with their bond
// data, transfer of forces and masses to the hosts, host velocities); items
// are bars (bar updates per second).
//
//   ./bench/bench_rebar --benchmark_filter=HostSearch
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/integration/integration_state.h"
#include "core/mesh/material_codes.h"
#include "core/rebar/rebar_dynamics.h"
#include "core/rebar/rebar_embedding.h"
#include "core/rebar/rebar_records.h"
#include "core/setup/setup_driver.h"
#include "core/setup/unit_report.h"
#include "tests/input/parser_test_support.h"

namespace fs = std::filesystem;

namespace {

std::string caged_block(int n, int k, int m) {
  const double h = 0.1 / n;
  std::string text = "*UNIT_SYSTEM\n1\n*NODE\n";
  auto id = [&](int i, int j, int l) { return 1 + i + (n + 1) * (j + (n + 1) * l); };
  for (int l = 0; l <= n; ++l)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) text += fmt::format("{}, {}, {}, {}\n", id(i, j, l), h * i, h * j, h * l);
  text += "*ELEMENT_SOLID\n";
  int e = 0;
  for (int l = 0; l < n; ++l)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
        text += fmt::format("{}, 1, {}, {}, {}, {}, {}, {}, {}, {}\n", ++e, id(i, j, l), id(i + 1, j, l),
                            id(i + 1, j + 1, l), id(i, j + 1, l), id(i, j, l + 1), id(i + 1, j, l + 1),
                            id(i + 1, j + 1, l + 1), id(i, j + 1, l + 1));
  const double seg = 0.1 / (k * (m + 0.5));
  text += fmt::format("*COMPONENT_REBAR\n\"cage\"\n1, 2, {}, {}, {}, 0\n0.0013, 0.0013, 0.0013, 0.0987, 0.0987, "
                      "0.0987, {}\n\n",
                      k, k, k, seg);
  text += "*PART\n1, 1\n*PART\n2, 2, 0, 0.0005\n*MAT_ELASTIC\n1, 2400, 30e9, 0.2\n*MAT_REBAR\n2, 7850, 200e9\n3\n"
          "*CURVE\n3\n0.0, 500e6\n1.0, 600e6\n*TIME\n1e-3\n*END\n";
  return text;
}

float timing_table[kTimerSlots];

// Sets up the model in a folder of its own; false (with the error) when the
// report files cannot be opened.
bool set_up(benchmark::State& state, const fs::path& folder, int n, int k, int m) {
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
  parser_test::parse_deck(caged_block(n, k, m));
  setup_model();
  create_timer_slots(timing_table);
  return true;
}

void tear_down(const fs::path& folder) {
  close_all_units();
  set_output_folder("");
  fs::remove_all(folder);
}

void BM_HostSearch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  const int m = static_cast<int>(state.range(2));
  const fs::path folder = fs::temp_directory_path() / fmt::format("quentar_bench_rebar_{}_{}_{}", getpid(), n, k);
  if (!set_up(state, folder, n, k, m)) return;
  int embedded = 0;
  for (auto _ : state) {
    for (int r = 1; r <= rebar_state.rebar_node_count; ++r) rebar_node_int(r, rebar_node_i::host_element) = 0;
    couple_rebar_to_solids();
    embedded = 0;
    for (int r = 1; r <= rebar_state.rebar_node_count; ++r) embedded += rebar_node_int(r, rebar_node_i::host_element) != 0;
    benchmark::DoNotOptimize(embedded);
  }
  state.SetItemsProcessed(state.iterations() * rebar_state.rebar_node_count);
  state.counters["rebar_nodes"] = rebar_state.rebar_node_count;
  state.counters["embedded"] = embedded;
  state.counters["elements"] = static_cast<double>(n) * n * n;
  tear_down(folder);
}
BENCHMARK(BM_HostSearch)
    ->Name("HostSearch")
    ->Args({60, 10, 3})
    ->Args({60, 20, 4})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_BarStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), k = static_cast<int>(state.range(1));
  const int m = static_cast<int>(state.range(2));
  const fs::path folder = fs::temp_directory_path() / fmt::format("quentar_bench_rebar_step_{}_{}", getpid(), k);
  if (!set_up(state, folder, n, k, m)) return;
  run_clock.dt = integration_state.dt = 1e-7;
  for (auto _ : state) {
    rebar_truss_forces();
    rebar_forces_to_solids();
    rebar_node_velocities();
  }
  state.SetItemsProcessed(state.iterations() * rebar_state.rebar_bar_count);
  state.counters["bars"] = rebar_state.rebar_bar_count;
  tear_down(folder);
}
BENCHMARK(BM_BarStep)->Name("BarStep")->Args({30, 20, 4})->Unit(benchmark::kMillisecond);

}  // namespace
