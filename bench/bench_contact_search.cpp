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

#include "bench/contact_plates.h"
#include "core/contact/contact_search.h"
#include "core/contact/contact_state.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/contact/contact_step.h"
#include "core/records/run_settings.h"
#include "core/setup/setup_driver.h"
#include "core/setup/unit_report.h"
#include "tests/input/parser_test_support.h"

namespace fs = std::filesystem;

namespace {

float timing_table[kTimerSlots];

void BM_ContactCandidateSearch(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / fmt::format("quentar_bench_contact_{}_{}", getpid(), n);
  fs::create_directories(folder);
  if (!set_up_two_plates(folder.string(), n, "")) {
    state.SkipWithError("cannot open the report files");
    return;
  }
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
