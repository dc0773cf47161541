// Contact search on the device against the host search: the two plates of
// bench_contact_search (n x n x 1 linear hexahedra, 0.01 element apart) in
// one "*CONTACT", set up once per size with the contact on the GPU layer
// (host back end, one emulated device). Each iteration is one complete
// device search of a step with a forced renewal: point positions, polygon
// normals and boxes, size groups, hashed grids, candidate lists and the
// fine search with its download; the rate is contact points per second, to
// set beside the "Search" rate of bench_contact_search (candidate lists
// only) measured in the same minute.
//
//   ./bench/bench_gpu_contact_search --benchmark_filter=DeviceSearch/52
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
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
#include "core/contact/contact_gpu_step.h"
#include "core/setup/gpu_handover.h"
#include "core/records/run_settings.h"
#include "core/setup/setup_driver.h"
#include "core/setup/unit_report.h"
#include "ext/gpu/public/gpu_solver.h"
#include "tests/input/parser_test_support.h"

namespace fs = std::filesystem;

namespace {

float timing_table[kTimerSlots];

void BM_DeviceContactSearch(benchmark::State& state) {
  setenv("QUENTAR_GPU_EMULATION", "devices=1,memory_mb=16384", 1);
  const int n = static_cast<int>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / fmt::format("quentar_bench_gpu_contact_{}_{}", getpid(), n);
  fs::create_directories(folder);
  if (!set_up_two_plates(folder.string() + "/", n, "*GPU\n0, 0, 0, 1\n")) {
    state.SkipWithError("cannot open the report files");
    return;
  }
  setup_gpu_model();
  create_timer_slots(timing_table);
  run_clock.time = 0.0;
  run_clock.dt = 1e-7;
  run_settings.step_counter = 0;
  ContactRunState& st = contact_run_state;
  for (auto _ : state) {
    st.contact_search_request = 1;
    contact_setup_gpu();
  }
  state.SetItemsProcessed(state.iterations() * st.point_count);
  state.counters["points"] = static_cast<double>(st.point_count);
  state.counters["faces"] = static_cast<double>(st.face_count);
  gpu_solver_destroy();
  close_all_units();
  set_output_folder("");
  fs::remove_all(folder);
}
BENCHMARK(BM_DeviceContactSearch)->Name("DeviceSearch")->Arg(26)->Arg(52)->Unit(benchmark::kMillisecond);

}  // namespace
