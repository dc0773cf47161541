// The contact of gas particles with the structure: a box of air, 1 m x 1 m
// x 0.2 m, between two steel plates of 20 x 20 elements that close it at the
// bottom and the top, so the face buckets span the whole box. The model is
// set up once per size; before each iteration every particle's search
// budget is spent, so every particle searches its face buckets (the worst
// case: in a run most particles skip the search on their budget). The rate
// is gas particles per second of particle_domain_gs_ (items per second);
// run with OMP_NUM_THREADS=1 and 4 for the scaling.
//
//   OMP_NUM_THREADS=1 ./bench/bench_particle_contact --benchmark_filter=AllSearch/100000
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bench/contact_plates.h"
#include "core/database/file_units.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/mesh/material_codes.h"
#include "core/output/result_files.h"
#include "core/particles/particle_domain.h"
#include "core/particles/structure_contact.h"
#include "core/records/run_settings.h"

namespace fs = std::filesystem;

namespace {

float timing_table[kTimerSlots];

bool set_up_air_between_plates(const std::string& folder, long particles) {
  constexpr int n = 20;
  const double h = 1.0 / n;
  parser_test::fresh_pass_state();
  reset_setup_state();
  setup_unit_systems();
  clear_warning_flags();
  set_node_i2u_hook(nullptr);
  set_output_folder(folder + "/");
  set_result_file_names();
  if (!open_report_files(false)) return false;
  // The particle set-up writes its sub-domain list and contact part table.
  for (const auto& [unit, entry] : {std::pair{kParticleSubDomainOutUnit, kParticleSubDomainOutFile},
                                    std::pair{kParticleContactOutUnit, kParticleContactOutFile}})
    if (!open_unit(unit, result_file_path(entry))) return false;
  const int per_plate = 2 * (n + 1) * (n + 1);
  // Node and element IDs of the upper plate follow the lower plate's nodes.
  std::string deck = "*UNIT_SYSTEM\n1\n" + plate(1, n, h, -h, 0) + plate(1, n, h, 0.2, per_plate);
  deck += "*PART\n1, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n";
  deck += fmt::format("*PARTICLE_DOMAIN\n{:10d}{:10d}{:10d}\n", 6, 1, particles);
  deck += "       0.0       0.0       0.0       1.0       1.0       0.2\n"
          "         1         1         1         1         1         1\n         0       0.0         0\n"
          "*PARTICLE_AIR\n\"air\"\n         1\nAIR                0\n*TIME\n1e-3\n*END\n";
  parser_test::parse_deck(deck);
  setup_model();
  return true;
}

void AllSearch(benchmark::State& state) {
  const long particles = static_cast<long>(state.range(0));
  const fs::path folder = fs::temp_directory_path() / fmt::format("quentar_bench_pcontact_{}_{}", getpid(), particles);
  fs::create_directories(folder);
  if (!set_up_air_between_plates(folder.string(), particles)) {
    state.SkipWithError("cannot open the report files");
    return;
  }
  create_timer_slots(timing_table);
  run_clock.time = 1e-6;
  run_clock.dt = run_clock.dt_prev = 1e-6;
  const std::int32_t gas = particle_run_state.kind_counts[0] + particle_run_state.kind_counts[1];
  particle_domain_ss_();
  float* budget = pool_s + ip_pdomain_tsearch;
  for (auto _ : state) {
    state.PauseTiming();
    std::fill(budget, budget + gas, 0.0f);
    state.ResumeTiming();
    particle_domain_gs_();
  }
  state.SetItemsProcessed(state.iterations() * gas);
  state.counters["gas_particles"] = gas;
  state.counters["faces"] = pool_i[ip_pdomain_ptr_face + 1] - pool_i[ip_pdomain_ptr_face];
  close_all_units();
  set_output_folder("");
  fs::remove_all(folder);
}
BENCHMARK(AllSearch)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
