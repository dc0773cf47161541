/*
 * Saves the run-wide state to a restart dump and puts it back from one. Both directions use the
 * same table of addresses and sizes from dump_blocks, which dump_content joins with the header
 * names, the material history layout and the keyword records, so writer and reader agree on what a
 * dump holds. A dump in mid-run is written by one call; the dump of the last step is only started
 * by write_restart_dump and has to be completed by finish_restart_dump. Reading overwrites the
 * live globals in place, so whatever must survive from this run is saved before the read and
 * restored after it. A failure in any of these steps ends the run through stop.
 */
#include "core/run/restart_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "core/connectors/glue_lines.h"
#include "core/connectors/glue_surfaces.h"
#include "core/connectors/merge_definitions.h"
#include "core/connectors/spot_welds.h"
#include "core/connectors/springs.h"
#include "core/contact/contact_state.h"
#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/sph_settings.h"
#include "ext/module_sph/cplus/sph_bridge.h"
#include "core/elements/damping.h"
#include "core/elements/smallest_time_steps.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/parameter_table.h"
#include "core/extensions/case_bundle.h"
#include "core/extensions/user_helpers.h"
#include "core/fracture/node_splitting.h"
#include "core/input/attention.h"
#include "core/input/material_cards.h"
#include "core/input/banners.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/loads/thermal.h"
#include "core/integration/integration_state.h"
#include "core/materials/material_point.h"
#include "core/materials/material_record.h"
#include "core/materials/material_states.h"
#include "core/materials/regularisation.h"
#include "core/loads/load_records.h"
#include "core/materials/stress_update.h"
#include "core/mesh/element_groups.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_ledger.h"
#include "core/output/result_output_state.h"
#include "core/output/sensors.h"
#include "core/particles/particle_domain.h"
#include "core/persist/restart_dump.h"
#include "core/rebar/rebar_records.h"
#include "core/run/main_program.h"
#include "core/run/model_intrinsics.h"
#include "core/run/run_control.h"
#include "core/stages/surface_rebuild.h"
#include "core/stages/time_step.h"
#include "core/setup/contact_phase.h"
#include "core/setup/final_phase.h"
#include "core/setup/mass_scaling_phase.h"
#include "core/setup/merge_phase.h"
#include "core/setup/mesh_stage.h"
#include "core/records/output_selection.h"
#include "core/records/run_settings.h"

namespace {

// Index into warning_flags that read_restart_dump sets when the dump comes from another solver
// version.
constexpr int kDifferentVersionFlag = 12;
constexpr std::size_t kDumpNameLength = 198;

// Keeps the address and size of the object, not a copy, so the object must outlive the block; the
// run-wide globals do. The assertion still lets raw pointers through: a pointer member added to
// one of these structs would compile, but its saved address means nothing in a later process.
template <typename T>
RestartBlock block(const char* name, T& object) {
  static_assert(std::is_trivially_copyable_v<T>, "a restart block is copied byte for byte");
  return RestartBlock{name, &object, sizeof(T)};
}

// The run-wide state beside the pools, in a fixed order. The real block holds
// the clocks and the values of the stages; the integer block the counts,
// switches and settings of the model.
struct DumpBlocks {
  // The bounds match the number of entries listed in dump_blocks, 13 here and 40 below. Adding or
  // removing a block means changing the bound with it.
  RestartBlock reals[13];
  RestartBlock ints[40];
};

// The entries point at the live globals, so a table built before a write sees their values at the
// time they are written, and one built before a read tells the reader where to put the data. State
// that is missing from this list is not carried over through these blocks.
DumpBlocks dump_blocks() {
  return DumpBlocks{
      {
          block("run_clock", run_clock),
          block("time_step_state", time_step_state),
          block("energy_totals", energy_totals),
          block("damping_state", damping_state),
          block("integration_state", integration_state),
          block("material_clock", material_clock),
          block("expression_run_state", expression_run_state),
          block("expression_variables", expression_variables),
          block("unit_system_table", unit_system_table),
          block("run_random_state", run_random_state),
          block("load_state", load_state),
          block("thermal_state", thermal_state),
          block("rebar_state", rebar_state),
      },
      {
          block("run_flags", run_flags),
          block("run_settings", run_settings),
          block("model_counts", model_counts),
          block("model_flags", model_flags),
          block("result_output_state", result_output_state),
          block("smallest_time_steps", smallest_time_steps),
          block("material_flags", material_flags),
          block("material_gpu_options", material_gpu_options),
          block("material_signals", material_signals),
          block("warning_flags", warning_flags),
          block("curve_store", curve_store),
          block("expression_request_flags", expression_request_flags),
          block("solid_group_counts", solid_group_counts),
          block("output_selection_counts", output_selection_counts),
          block("final_phase_state", final_phase_state),
          block("contact_phase_state", contact_phase_state),
          block("contact_run_state", contact_run_state),
          block("merge_phase_state", merge_phase_state),
          block("spring_state", spring_state),
          block("merge_setup", merge_setup),
          block("mass_scaling_counts", mass_scaling_counts),
          block("mesh_stage_state", mesh_stage_state),
          block("parameter_count", parameter_count),
          block("compiled_value_count", compiled_value_count),
          block("function_cache_records", function_cache_records),
          block("model_unit_system", model_unit_system),
          block("library_material_ids", library_material_ids),
          block("material_object_count", material_object_count),
          block("user_material_in_use", user_material_in_use),
          block("user_material_damage", user_material_damage),
          block("user_material_outputs", user_material_outputs),
          block("regularize_command_count", regularize_command_count),
          block("sensor_counts", sensor_counts),
          block("glue_line_state", glue_line_state),
          block("glue_surface_state", glue_surface_state),
          block("spot_weld_state", spot_weld_state),
          block("sph_settings", sph_settings),
          block("particle_run_state", particle_run_state),
          block("sph_engine_scalars", sph_engine_scalars),
          block("split_run_state", split_run_state),
      },
  };
}

// The header name table of the result database: three keys and values of
// 100 characters each, ended by a zero byte inside their field.
struct HeaderNames {
  // The zero fill matters: put_field writes at most 99 bytes of a field and relies on the last one
  // being zero already. Fields that are never put, such as the third key, stay empty texts.
  char keys[kRestartHeaderTableLength] = {};
  char values[kRestartHeaderTableLength] = {};
};

// Field k starts at byte 100 * k. For k = 1 the text goes into bytes 100 to 198 and byte 199 keeps
// its zero; a longer text is cut to 99 characters, a shorter one is padded with zeros.
void put_field(char* table, int k, const std::string& text) {
  std::strncpy(table + 100 * k, text.c_str(), 99);
}

// The length is bounded by 100 because the table may have been filled from a dump: a field without
// a zero byte then ends at its own border and does not run into the next one.
std::string field(const char* table, int k) { return std::string(table + 100 * k, strnlen(table + 100 * k, 100)); }

// Collects what the dump functions need for either direction. names is not const because a read
// fills its tables, from which read_restart_dump then takes the solver version. The blocks and
// names belong to the caller and must still exist when the content is used.
RestartDumpContent dump_content(const DumpBlocks& blocks, HeaderNames& names, const std::string& version) {
  RestartDumpContent c;
  c.version_text = version;
  c.real_block = blocks.reals;
  c.int_block = blocks.ints;
  // The layout goes in as raw bytes with its size, separate from the two block lists.
  c.material_history_layout = &material_history_layout;
  c.material_history_bytes = sizeof material_history_layout;
  c.header_keys = names.keys;
  c.header_values = names.values;
  // The position gives the meaning: integers in 0, reals in 1, characters in 2. Changing the order
  // would change what each slot of a dump contains.
  c.keyword_words[0] = keyword_record_ints;
  c.keyword_words[1] = keyword_record_reals;
  c.keyword_words[2] = keyword_record_chars;
  return c;
}

// "quentar_database0.bin" of the output folder with the digit n.
std::string dump_path(int n) {
  // The digit stands five characters before the end, ahead of ".bin". With n = 3 the character at
  // index 16 of the 21 becomes '3', giving "quentar_database3.bin". There is room for one digit
  // only, so n must stay within 0 to 9.
  std::string name = "quentar_database0.bin";
  name[name.size() - 5] = static_cast<char>('0' + n);
  return output_path(name);
}

// The dump of the last step, while finish_restart_dump has yet to wait for it.
std::string end_dump_name;

// Does not return, so callers need no path after a failure. The line goes to the report only if
// that unit is open, since a failure can come before the report exists, and the units are closed
// before the process exits with status 1.
[[noreturn]] void stop(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (unit_is_open(kReportUnit)) write_line(kReportUnit, line);
  close_all_units();
  exit_program(1);
}

}  // namespace

// Saves the state as it stands at the call, so the tensors are brought up to date before the
// content is put together.
void write_restart_dump(int n, bool run_ends) {
  // The dump holds the tensors as the run goes on with them.
  require_identity_tensors();
  const DumpBlocks blocks = dump_blocks();
  HeaderNames names;
  put_field(names.keys, 0, "Solver Version");
  put_field(names.values, 0, run_information.solver_version);
  put_field(names.keys, 1, "Simulation Date");
  put_field(names.values, 1, run_information.simulation_date);
  const std::string version = run_version_text();
  std::string error;
  const RestartDumpContent content = dump_content(blocks, names, version);
  // For the last dump, ok only says that the start succeeded; an error met later by the background
  // writing shows up in finish_restart_dump.
  const bool ok = run_ends ? start_restart_file(dump_path(n), content, &error)
                           : write_restart_file(dump_path(n), content, &error);
  if (!ok) stop(" Error: " + error);
  // finish_restart_dump gets no number, so the path is kept here for its message.
  if (run_ends) end_dump_name = dump_path(n);
  // The output files as they stand at the dump go beside it, for a run
  // continued from it in another folder.
  flush_all_units();
  // Comes after the flush, because lines still in the buffers would be missing from the files that
  // are bundled.
  write_case_bundle(output_folder(), dump_path(n));
}

// Returns at once when no dump is pending, so it may also be called after a run that started none.
void finish_restart_dump() {
  if (!restart_file_pending()) return;
  const RestartFileResult r = finish_restart_file();
  if (!r.ok) stop(" Error: " + r.error);
  // The message shows the file name without its folder.
  const std::string name = std::filesystem::path(end_dump_name).filename().string();
  write_screen_and_report(" Restart dump " + name + ": " + std::to_string(r.bytes) + " bytes");
  flush_unit(kStdoutUnit);
}

void read_restart_dump(const std::string& name) {
  // Names of up to 198 characters are used unchanged; longer ones are cut without a message.
  const std::string path = name.substr(0, kDumpNameLength);
  // The command-line flags of this run stay; the mode flags come from the dump.
  const RunFlags command_line = run_flags;
  // These blocks point at the globals themselves, run_flags included, so the read below replaces
  // the state of this run directly.
  const DumpBlocks blocks = dump_blocks();
  HeaderNames names;
  const std::string version = run_version_text();
  const RestartReadResult result = read_restart_file(path, dump_content(blocks, names, version));
  if (!result.ok) stop(result.error);
  // Must follow the read, which has just overwritten run_flags with the dump's values. Only these
  // four switches return to what the command line gave; the other flags stay as the dump had them.
  run_flags.log_on = command_line.log_on;
  run_flags.list_out = command_line.list_out;
  run_flags.benchmark_mode = command_line.benchmark_mode;
  run_flags.setup_only = command_line.setup_only;
  // From here on the run carries the solver version named in the dump's header, and
  // write_restart_dump passes it on to later dumps. The simulation date of the dump is not taken
  // over.
  run_information.solver_version = field(names.values, 0);
  // A restarted run searches the contact candidates anew in its first step.
  contact_run_state.contact_search_request = 1;
  // Another version is reported but does not stop the run.
  if (result.version_differs) {
    if (unit_is_open(kAttUnit)) {
      write_line(kAttUnit, "This version of the solver differs from the one generating the database file");
      // Prints characters 8 to 24 of the version text. The text must have at least 8 characters,
      // as substr throws when the start lies beyond the end.
      att_text("  this version:", version.substr(8, 17), 40, 17);
      att_text("  version generating the database file: ", result.file_version.substr(8, 17), 40, 17);
      att_blank_line();
    }
    // Set even when the attention file is closed. It has to come after the read, because
    // warning_flags is itself one of the restored blocks and an earlier value would be lost.
    warning_flags[kDifferentVersionFlag] = 1;
  }
}
