#include "core/persist/result_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/database/fixed_format.h"
#include "core/input/banners.h"
#include "core/input/keyword_registry.h"
#include "core/integration/integration_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/face_adjacency.h"
#include "core/mesh/model_counts.h"
#include "core/output/history_output.h"
#include "core/output/material_direction_output.h"
#include "core/persist/state_export.h"
#include "core/persist/result_database.h"
#include "core/records/wall_thickness.h"
#include "core/records/run_settings.h"
#include "ext/gpu/public/gpu_output_bridge.h"


namespace {


std::int64_t slot_length(PoolLetter letter, int slot) {
  return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
}

// ---------------------------------------------------------------------------
// Result database and restart dump.

// What the result database reads of this run, for state `state_counter`.
ResultDatabaseRequest result_database_request(int contact_output) {
  ResultDatabaseRequest r;
  r.folder = output_folder();
  r.state_counter = result_output_state.global_output_count;
  r.time = run_clock.time;
  r.time_step = run_clock.dt;
  r.restart = restart_run;
  r.benchmark = run_flags.benchmark_mode;
  r.node_output_level = run_settings.result_db_switches[0];
  r.element_output_level = run_settings.result_db_switches[1];
  r.compress = run_settings.compress;
  r.point_location = run_settings.result_db_option;
  r.impulse_output = result_output_state.impulse_output;
  r.forming_active = result_output_state.forming_output;
  // The friction fields whenever they are computed (legacy contact, pressure
  // loads or "*CONTACT" definitions), the wear field whenever wear is kept.
  r.friction_output = contact_output != 0 || model_counts.contact_count > 0 ? 1 : 0;
  r.wear_output = slot_length(POOL_S, named_slot::ip_node_wear) >= model_counts.node_count &&
                          model_counts.node_count > 0
                      ? 1
                      : 0;
  r.node_splitting = model_counts.split_group_count;
  r.spr_count = integration_state.spr_count;
  if (result_output_hooks.connector_counts != nullptr) result_output_hooks.connector_counts(r);
  r.version_text = run_version_text();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[40];
  r.date_text = std::strftime(date, sizeof date, "%m/%d/%Y %I:%M:%S %p", &local) > 0 ? date : "";
  return r;
}

// The model without state variables (nodes, elements, parts) in model-only mode.
void write_model_database() { ::write_model_database(result_database_request(0)); }
// The material directions of the state, one group per directional material:
// its user ID, its directions per element, its element IDs and their vectors.
std::vector<VectorGroupEntry> material_direction_groups() {
  std::int32_t elements = 0, vectors = 0, groups = 0;
  material_directions(elements, vectors, groups, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1);
  if (groups <= 0 || elements <= 0 || vectors <= 0) return {};
  const auto g = static_cast<std::size_t>(groups);
  std::vector<std::int32_t> per_element(g), ids(g), element_offsets(g + 1), vector_offsets(g + 1);
  std::vector<std::int32_t> element_list(static_cast<std::size_t>(elements));
  std::vector<double> values(3 * static_cast<std::size_t>(vectors));
  std::int32_t filled = 0;
  material_directions(elements, vectors, filled, per_element.data(), element_offsets.data(), vector_offsets.data(),
                      element_list.data(), values.data(), ids.data(), 2);
  if (filled != groups) return {};
  std::vector<VectorGroupEntry> out;
  for (std::size_t k = 0; k < g; ++k) {
    const std::int32_t e0 = element_offsets[k] - 1, e1 = element_offsets[k + 1] - 1;
    const std::int32_t v0 = vector_offsets[k] - 1, v1 = vector_offsets[k + 1] - 1;
    if (e0 < 0 || e1 < e0 || e1 > elements || v0 < 0 || v1 < v0 || v1 > vectors) return {};
    VectorGroupEntry entry;
    entry.id = ids[k];
    entry.value = per_element[k];
    entry.list.assign(element_list.begin() + e0, element_list.begin() + e1);
    entry.vectors.assign(values.begin() + 3 * std::int64_t{v0}, values.begin() + 3 * std::int64_t{v1});
    out.push_back(std::move(entry));
  }
  return out;
}

void note_benchmark_database_size(const std::string& folder);

// One state of the result database, with the contact-output flag of the
// step (legacy contact or pressure loads present).
void write_result_database(int contact_output) {
  ResultDatabaseRequest request = result_database_request(contact_output);
  request.vector_groups = material_direction_groups();
  ::write_result_database(request);
  if (request.benchmark != 0 && request.state_counter == 1) note_benchmark_database_size(request.folder);
}

// A benchmark run writes into the output folder the user named: after its
// first state, the console says what the whole database will take, from the
// size of that state and the number of output times up to the end.
void note_benchmark_database_size(const std::string& folder) {
  wait_for_result_writes();
  std::error_code error;
  const std::string main_name = folder + "quentar.bm";
  std::uintmax_t bytes = std::filesystem::file_size(state_file_name(main_name, 0), error);
  if (error) bytes = std::filesystem::file_size(state_file_name(main_name, 1), error);
  const RunClock& c = run_clock;
  if (error || !(c.global_output_interval > 0.0) || !std::isfinite(c.t_end / c.global_output_interval)) return;
  const double states = std::floor(std::min(c.t_end / c.global_output_interval, 1e9) + 1e-9) + 1.0;
  const double mb = static_cast<double>(bytes) / 1.0e6;
  std::string shown = folder;
  while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  std::printf(" Note: each result state takes %.1f MB; the run writes about %.0f states (%.0f MB) into %s\n", mb,
              states, mb * states, shown.c_str());
  std::fflush(stdout);
}
// Restart dump number `dump_number` (through the run's writer); the state-0
// model export follows it.
void write_restart_dump(int dump_number, bool run_ends) {
  if (restart_dump_writer != nullptr) restart_dump_writer(dump_number, run_ends);
}

// ---------------------------------------------------------------------------

bool springback_running() { return run_flags.springback_active != 0; }

// The termination time is reached (and no springback phase keeps the run going).
bool at_end_time() { return run_clock.time >= run_clock.t_end && !springback_running(); }

// 100 x added mass / nodal mass of every node, in single precision; a node
// without mass has no mass scaling, so its percentage is 0.
void update_mass_scaling_percentage() {
  const int nodes = model_counts.node_count;
  if (nodes <= 0 || slot_length(POOL_S, named_slot::ip_node_mscale) < nodes ||
      slot_length(POOL_R, named_slot::ip_node_addmass) < nodes || slot_length(POOL_R, named_slot::ip_node_mass) < nodes)
    return;
  const double* mass = pool_r + ip_node_mass;
  const double* added = pool_r + ip_node_addmass;
  float* percent = pool_s + ip_node_mscale;
  for (int n = 0; n < nodes; ++n) {
    percent[n] = mass[n] != 0.0 ? static_cast<float>(100.0 * added[n] / mass[n]) : 0.0f;
  }
}

// Nodal impulse and contact result fields of the step.
void update_nodal_fields() {
  const ResultOutputHooks& h = result_output_hooks;
  const RunClock& c = run_clock;
  const int nodes = model_counts.node_count;
  const bool ascii_due = c.ascii_output_clock >= c.ascii_output_interval;
  if (result_output_state.impulse_output != 0 && (ascii_due || at_end_time())) {
    if (h.update_nodal_impulse != nullptr) h.update_nodal_impulse();
    if (slot_length(POOL_R, named_slot::ip_node_pforce) >= 3 * std::int64_t{nodes})
      std::fill_n(pool_r + ip_node_pforce, 3 * std::int64_t{nodes}, 0.0);
  }
  if (result_output_state.pressure_load_count == 0 && model_counts.contact_count == 0 &&
      model_counts.legacy_contact_count == 0)
    return;
  const bool due = ascii_due || c.global_output_clock >= c.global_output_interval || at_end_time() ||
                   run_requests.output == 1 || run_requests.stop == 1;
  if (due) {
    if (h.update_nodal_contact_fields != nullptr) h.update_nodal_contact_fields();
  } else if (slot_length(POOL_S, named_slot::ip_node_pressure) >= nodes) {
    std::fill_n(pool_s + ip_node_pressure, nodes, 0.0f);
  }
}

}  // namespace


void write_results(int mode) {
  const ResultOutputHooks& h = result_output_hooks;
  ResultOutputState& st = result_output_state;
  RunClock& c = run_clock;

  // 1. A benchmark run without an output folder writes nothing.
  if (!result_states_written()) return;

  // A continued run has the state of its dump time on disk already (that
  // step's output came before the dump), though its output clock reads due
  // until the next step winds it back: its start writes no state.
  const bool continued_start = mode == kResultsInitial && restart_run != 0;
  const bool global_due = !continued_start &&
                          (c.global_output_clock >= c.global_output_interval ||
                           (c.time > c.t_end && !springback_running()) || run_requests.output == 1 ||
                           run_requests.stop == 1);
  const bool ascii_due = c.ascii_output_clock >= c.ascii_output_interval || run_requests.stop == 1;
  const bool setup_only = run_flags.setup_only != 0 || setup_only_state.setup_only != 0;
  // Every copy of a split node shows its group's values in what is written.
  if (global_due || ascii_due || restart_dump_due(c.dump_clock)) sync_split_copies();

  // 2. Global output bookkeeping; analysis types 1 and 5 count their
  // outputs as time and write the histories with each state.
  if (global_due) {
    ++st.global_output_count;
    if (run_settings.developer_switch == 1 && h.write_damage_list != nullptr) h.write_damage_list();
    if (run_settings.analysis_type == 1 || run_settings.analysis_type == 5) {
      c.time = st.global_output_count - 1;
      write_history_output();
    }
  }

  // 3.
  const int contact_output = (model_counts.legacy_contact_count > 0 || st.pressure_load_count != 0) ? 1 : 0;
  timer_start(kOutputTimer);

  // 4. Nodal result fields.
  if (!setup_only) update_nodal_fields();

  // 5. Global output.
  if (global_due) {
    run_requests.output = 0;
    if (!setup_only) {
      if (gpu_count() > 0 && c.time != 0.0 && mode != kResultsAbort) gpu_copy_back_element_state(0);
      if (h.compute_sheet_thickness != nullptr) h.compute_sheet_thickness();
      if (h.particle_velocity_field != nullptr) h.particle_velocity_field();
    }
    if (st.model_only_mode != 0) {
      // Set-up ends the process after this call with the status of its
      // stop (0 for a valid model, 2 after input errors).
      write_model_database();
      timer_stop(kOutputTimer);
      return;
    }
    if (h.particle_output_fields != nullptr) h.particle_output_fields();
    update_mass_scaling_percentage();
    element_aux_setup(1);
    element_aux_setup(2);
    write_result_database(contact_output);
  }

  // 7. What the ASCII histories of the next output stage read.
  // The last state of a failed run is written from what the host holds: a
  // device that failed may fail every call after.
  if (ascii_due) {
    const bool from_devices = mode != kResultsAbort && c.time > 0.0;
    if (from_devices && gpu_count() > 0) gpu_fetch_history_fields();
    if (from_devices && gpu_element_processing()) sum_part_energies_gpu();
    if (h.write_part_sensors != nullptr) h.write_part_sensors();
  }

  // 8. User collections decide themselves whether they are due.
  if (h.write_user_collections != nullptr) h.write_user_collections();

  // 9. Restart dump and state-0 export.
  if (run_settings.dump_beyond_end == 0 && mode != kResultsInitial &&
      restart_dump_due(c.dump_clock)) {
    // Dump files rotate through 1 .. the kept number (fifth integer of "*OUTPUT").
    const int kept = run_settings.compression_level;
    st.dump_number = st.dump_number + 1 > kept ? 1 : st.dump_number + 1;
    if (gpu_count() > 0) gpu_copy_back_element_state(1);
    // A dump never refers to a state that is not on disk yet.
    wait_for_result_writes();
    // The step call of a stop is the run's last: the pools stay as they
    // are, so the dump's bulk is written while the run ends.
    write_restart_dump(st.dump_number, mode == kResultsStep && run_requests.stop == 1);
    export_state0(st.dump_number);
    run_requests.dump = 0;
    c.dump_clock -= c.dump_interval;
  }
  // The run reports its end with every state on disk.
  if (run_requests.stop == 1) wait_for_result_writes();

  timer_stop(kOutputTimer);
}


void write_results_on_abort() {
  run_requests.output = 1;
  write_results(kResultsAbort);
  // The process ends right after: the state and its marker in the main
  // file are on disk first.
  wait_for_result_writes();
}

void request_model_only_output() {
  run_requests.stop = 1;
  run_requests.output = 1;
  result_output_state.model_only_mode = 1;
}
