// Candidate search of the "*CONTACT" family: two meshed steel plates of
// n x n x 1 linear hexahedra, the upper one 0.01 element above the lower,
// in one contact. The model is set up once per size; each iteration runs
// one complete search (face boxes, face grid, candidate lists of every
// contact point) and the rate is contact points per second. The sizes
// give about 26,000, 100,000 and 400,000 contact points (4.5 per face), so
// a rate that holds from one to the next shows a search linear in points.
//
//   ./bench/bench_contact_search --benchmark_filter=Search/52
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/contact/contact_search.h"
#include "core/contact/contact_state.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/run/pending_stages.h"
#include "core/setup/run_settings.h"
#include "core/setup/setup_driver.h"
#include "core/setup/unit_report.h"
#include "tests/input/parser_test_support.h"

namespace fs = std::filesystem;

namespace {

// Plate `part` of n x n x 1 elements of size h, its lower side at z0; node
// and element IDs start after `first`.
std::string plate(int part, int n, double h, double z0, int first) {
  std::string nodes = "*NODE\n", elements = "*ELEMENT_SOLID\n";
  auto id = [&](int i, int j, int k) { return first + 1 + i + (n + 1) * (j + (n + 1) * k); };
  for (int k = 0; k <= 1; ++k)
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) nodes += fmt::format("{}, {}, {}, {}\n", id(i, j, k), h * i, h * j, z0 + h * k);
  int e = first;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      elements += fmt::format("{}, {}, {}, {}, {}, {}, {}, {}, {}, {}\n", ++e, part, id(i, j, 0), id(i + 1, j, 0),
                              id(i + 1, j + 1, 0), id(i, j + 1, 0), id(i, j, 1), id(i + 1, j, 1), id(i + 1, j + 1, 1),
                              id(i, j + 1, 1));
  return nodes + elements;
}

float timing_table[kTimerSlots];

void BM_ContactCandidateSearch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double h = 1e-3;
  const fs::path folder = fs::temp_directory_path() / fmt::format("quentar_bench_contact_{}_{}", getpid(), n);
  fs::create_directories(folder);
  parser_test::fresh_pass_state();
  reset_setup_state();
  setup_unit_systems();
  clear_warning_flags();
  set_node_i2u_hook(nullptr);
  set_output_folder(folder.string());
  if (!open_report_files(false)) {
    state.SkipWithError("cannot open the report files");
    return;
  }
  const int per_plate = 2 * (n + 1) * (n + 1);
  parser_test::parse_deck("*UNIT_SYSTEM\n1\n" + plate(1, n, h, 0.0, 0) + plate(2, n, h, 1.01 * h, per_plate) +
                          "*PART\n1, 1\n*PART\n2, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
                          "*CONTACT\n1, 2\n6, 1, 6, 2, 0.0, 0.0\n0\n0\n*TIME\n1e-3\n*END\n");
  setup_model();
  create_timer_slots(timing_table);
  run_clock.time = 0.0;
  run_clock.dt = 1e-7;
  run_settings.step_counter = 0;
  contact_setup_cpu();
  const ContactRunState& st = contact_run_state;
  const double budget = st.contact_search_budget;
  int found = 0;
  for (auto _ : state) {
    found = contact_candidate_search(budget);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * st.point_count);
  state.counters["points"] = static_cast<double>(st.point_count);
  state.counters["faces"] = static_cast<double>(st.face_count);
  state.counters["largest_candidates"] = found;
  close_all_units();
  set_output_folder("");
  fs::remove_all(folder);
}
BENCHMARK(BM_ContactCandidateSearch)->Name("Search")->Arg(26)->Arg(52)->Arg(104)->Unit(benchmark::kMillisecond);

}  // namespace
