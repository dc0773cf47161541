/*
 * Turns single-instance keyword commands into fields of run_settings, which the rest of the run
 * reads: an absent command leaves or sets a default, a given value is checked, and report tables
 * echo the result. The functions hand values on through that shared record, so their order
 * matters. The analysis type must be known before the GPU switches are read, and the termination
 * time before the default output intervals are derived from it. Curve and function references
 * start as user IDs and are later replaced by internal indices, mostly after the report has
 * printed the user's number.
 */
#include "core/setup/global_settings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/database/allocation.h"
#include "core/input/attention.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_phases.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/records/two_pass.h"

namespace {

// Used to bound the count read for each "*GPU_ADVANCED" list, so that its IDs do not run into the
// count field of the next list.
constexpr int kIdsPerDeviceList = 7;  // eight fields per list: the count and up to seven IDs

using setup_records::count;
using setup_records::first_int;
using setup_records::first_real;

// Real j of the first command and its function reference (0: a number).
double time_real(int j) { return first_real(kCodeTime, j); }
// The stride is asked for with five reals because setup_time_settings reads five from this
// command; the output settings pass 4 for the same reason. The reference is stored as a real,
// hence the rounding.
std::int32_t time_function(int j) {
  return nint(setup_records::function_at(kCodeTime, setup_records::real_stride(kCodeTime, 5), 1, j));
}

void echo_label_line(std::string_view text) { echo_heading("  " + std::string(text)); }

}  // namespace

// An ID of 0 or below skips the search and counts as unknown. The callers here pass non-zero
// references, since 0 means that no curve or function was given, and they store the returned index
// over the user ID.
int curve_index_or_error(int id, int command, int record, int line, int field) {
  const int index = id > 0 ? curve_u2i_search(id) : 0;
  if (index == 0) input_error(command, record, line, field, kMessageInvalidCurveId, 1);
  return index;
}

// Most commands here count only when given exactly once; with none or several the fields keep what
// they held.
void read_developer_settings() {
  RunSettings& s = run_settings;
  if (count(kCodeDeveloperReals) == 1)
    for (int j = 1; j <= 8; ++j) s.developer_reals[j - 1] = first_real(kCodeDeveloperReals, j);
  if (count(kCodeDeveloperSwitch) == 1) s.developer_switch = nint(first_real(kCodeDeveloperSwitch, 1));
  // 1e20 is far above any real step, so these limits do not bind until a smaller value replaces
  // them.
  s.dt_limit_heat = 1e20;
  s.dt_limit_connectors = 1e20;
  s.dt_limit_particles = 1e20;
  s.step_counter = -1;
  if (count(kCodeVelocityCap) == 1) {
    s.velocity_cap_nodes = first_real(kCodeVelocityCap, 1);
    s.velocity_cap_particles = first_real(kCodeVelocityCap, 2);
    s.velocity_cap_third = first_real(kCodeVelocityCap, 3);
  }
  // An early, unchecked read. setup_time_settings reads the value again, checks it, and replaces
  // it when a function gives the termination.
  if (count(kCodeTime) == 1) s.termination_time = time_real(1);
  if (count(kCodePositionExchange) == 1) {
    for (int j = 1; j <= 8; ++j) s.position_exchange[j - 1] = first_int(kCodePositionExchange, j);
    // The text holds two fixed-width names of 80 characters, bytes 0 to 79 and 80 to 159. The
    // copies add no terminator, so readers must go by the width.
    const std::string_view names = setup_records::text_at(kCodePositionExchange, 160, 1);
    std::memcpy(s.position_exchange_files[0], names.data(), 80);
    std::memcpy(s.position_exchange_files[1], names.data() + 80, 80);
  }
  s.added_mass_count = count(kCodeAddMass);
  if (count(kCodeBeta) == 1) s.beta_option = first_int(kCodeBeta, 1);
  if (count(kCodeDebug) == 1) s.debug_level = first_int(kCodeDebug, 1);
  // Unlike the settings above, this one accepts repeated commands and takes the first.
  if (count(kCodeRigidBodyUpdate) >= 1) s.rigid_body_update_mode = first_int(kCodeRigidBodyUpdate, 1);
}

void setup_analysis_type() {
  RunSettings& s = run_settings;
  s.analysis_type = 900;
  if (count(kCodeAnalysisType) >= 1) {
    const std::int32_t given = first_int(kCodeAnalysisType, 1);
    // An integer field of 0 falls back to the first real, rounded: integer 0 with real 902.0 gives
    // 902, while a non-zero integer wins whatever the real holds.
    s.analysis_type = given != 0 ? given : nint(first_real(kCodeAnalysisType, 1));
  }
  echo_heading("[ ANALYSIS TYPE ]");
  echo_blank_line();
  static constexpr const char* kNames[] = {"Transient explicit",    "Forming (explicit)", "Ballistic (explicit)",
                                           "Blast (explicit)",      "Crash (explicit)",   "Accurate (explicit)"};
  // The code less 900 is the index into the names, so 903 prints "Blast (explicit)". A code
  // outside 900 to 905 is kept, but the table names nothing.
  if (s.analysis_type >= 900 && s.analysis_type <= 905) echo_label_line(kNames[s.analysis_type - 900]);
  echo_blank_line();

  if (count(kCodeVelocityCap) >= 1) {
    echo_heading("[ VELOCITY CAP ]");
    echo_blank_line();
    echo_real(report_label("Nodes"), s.velocity_cap_nodes, 30);
    echo_real(report_label("Discrete particles"), s.velocity_cap_particles, 30);
    echo_blank_line();
  }
}

void read_thread_and_rebar_settings() {
  RunSettings& s = run_settings;
  s.smp_threads = 1;
  // A thread count of 0 or below becomes 1.
  if (count(kCodeSmp) >= 1) s.smp_threads = std::max(setup_records::last_int(kCodeSmp, 1), 1);
  if (count(kCodeSmp) >= 2) {
    const std::string_view note = "Multiple SMP commands defined, using the last one.";
    att_int(note, 0, static_cast<int>(note.size()), 0);
    att_int("  flag: ", s.smp_threads, 8, 10);
    att_blank_line();
  }
  s.rebar_contact_on = 0;
  const int rebar = count(kCodeContactRebar);
  // The switch must be 0 or 1. A repeated command is reported at its second occurrence and leaves
  // the switch off.
  if (rebar == 1) {
    s.rebar_contact_on = first_int(kCodeContactRebar, 1);
    if (s.rebar_contact_on >= 2 || s.rebar_contact_on < 0) input_error(kCodeContactRebar, 1, 1, 1, kMessageInvalidNumber, 1);
  } else if (rebar > 1) {
    input_error(kCodeContactRebar, 2, 1, 0, kMessageMaximumOneCommandAllowed, 1);
  }
}

void read_gpu_settings() {
  RunSettings& s = run_settings;
  // -1 marks an unused place; the device check before the solver is created accepts it and refuses
  // anything lower.
  for (auto& list : s.gpu_device_lists) std::fill(std::begin(list), std::end(list), -1);
  s.gpu_time_integration = s.gpu_element_devices = s.gpu_particles = s.gpu_contact = 0;
  std::fill(std::begin(s.gpu_options), std::end(s.gpu_options), 0);
  // "*GPU_ADVANCED" takes precedence: when it is present, "*GPU" is not read at all and the four
  // option words stay 0.
  if (count(kCodeGpuAdvanced) >= 1) {
    int sizes[kGpuDeviceLists] = {};
    for (int k = 1; k <= kGpuDeviceLists; ++k) {
      // List k starts at field 8k - 7. For k = 2 the count is field 9 and the IDs are fields 10 to
      // 16; list 3 starts at 17.
      const std::int32_t n = first_int(kCodeGpuAdvanced, 8 * k - 7);
      // The count and its IDs share the list's eight fields.
      if (n < 0 || n > kIdsPerDeviceList) input_error_value(kCodeGpuAdvanced, 1, k, 1, kMessageInvalidNumber, 1, n);
      sizes[k - 1] = n;
      for (int j = 1; j <= n; ++j) s.gpu_device_lists[k - 1][j - 1] = first_int(kCodeGpuAdvanced, 8 * k - 7 + j);
    }
    // Three of the modules become plain on/off switches, while element processing keeps its number
    // of devices: three IDs in list 2 give 3, three IDs in list 4 give 1.
    s.gpu_time_integration = sizes[0] > 0 ? 1 : 0;
    s.gpu_element_devices = sizes[1];
    s.gpu_particles = sizes[2] > 0 ? 1 : 0;
    s.gpu_contact = sizes[3] > 0 ? 1 : 0;
  } else if (count(kCodeGpu) >= 1) {
    s.gpu_time_integration = setup_records::last_int(kCodeGpu, 1);
    // Analysis types below 900 get no element devices, which is why setup_analysis_type has to run
    // first. The sign check below reads the command's own field, so a negative count is still
    // refused when this line has set 0.
    s.gpu_element_devices = s.analysis_type >= 900 ? setup_records::last_int(kCodeGpu, 2) : 0;
    s.gpu_particles = setup_records::last_int(kCodeGpu, 3);
    s.gpu_contact = setup_records::last_int(kCodeGpu, 4);
    // A module switch is 0 (off) or a positive count.
    for (int j = 1; j <= 4; ++j)
      if (setup_records::last_int(kCodeGpu, j) < 0)
        input_error_value(kCodeGpu, count(kCodeGpu), 1, j, kMessageInvalidNumber, 1, setup_records::last_int(kCodeGpu, j));
    for (int j = 5; j <= 8; ++j) s.gpu_options[j - 5] = setup_records::last_int(kCodeGpu, j);
  }
  s.gpu_device = count(kCodeGpuDevice) >= 1 ? first_int(kCodeGpuDevice, 1) : -1;
  s.gpu_priority = count(kCodeGpuPriority) >= 1 ? first_int(kCodeGpuPriority, 1) : 0;
}

// setup_gpu_model skips the whole hand-over when this is below 1. The option words count as well,
// so a positive option alone is enough to start it.
int largest_gpu_switch() {
  const RunSettings& s = run_settings;
  int largest = std::max({s.gpu_time_integration, s.gpu_element_devices, s.gpu_particles, s.gpu_contact});
  for (const std::int32_t option : s.gpu_options) largest = std::max(largest, option);
  return std::max(largest, 0);
}

// The flags say that a function supplies the value, in which case the number in that field is not
// judged. The negated comparisons for the termination time and the scale factor also refuse a NaN,
// which a plain "below 0" test would let through.
void check_time_values(bool termination_function, bool min_step_function) {
  const RunSettings& s = run_settings;
  // A termination time below 0 could never be reached by the clock.
  if (!termination_function && !(s.termination_time >= 0.0)) input_error(kCodeTime, 1, 1, 1, kMessageInvalidValue, 1);
  if (!min_step_function && s.min_time_step < 0.0) input_error(kCodeTime, 1, 1, 3, kMessageMassScalingTimeStepSizeCan, 1);
  // The element steps are the stability limits of the central-difference
  // update: a step above them grows every mode whose limit it passes, so
  // the run would create energy. 0 (the default 0.9) has been replaced.
  if (s.time_step_scale_factor > 1.0) {
    input_error(kCodeTime, 1, 1, 2, kMessageStepScaleFactorAboveOne, 1);
  } else if (!(s.time_step_scale_factor >= 0.0)) {
    input_error(kCodeTime, 1, 1, 2, kMessageNegativeTimeStepScaleFactor, 1);
  }
}

void setup_time_settings() {
  RunSettings& s = run_settings;
  const int commands = count(kCodeTime);
  if (commands == 1) {
    s.termination_time = time_real(1);
    s.time_step_scale_factor = time_real(2);
    s.min_time_step = time_real(3);
    s.max_time_step = time_real(4);
    s.max_mass_scaling_factor = time_real(5);
    s.max_time_step_curve = first_int(kCodeTime, 1);
    s.termination_time_function = time_function(1);
    s.min_time_step_function = time_function(3);
    if (s.time_step_scale_factor == 0.0) s.time_step_scale_factor = 0.9;
    // The check runs while the references still hold what the user gave, before a lookup can turn
    // them into an index.
    check_time_values(s.termination_time_function != 0, s.min_time_step_function != 0);
    if (s.termination_time_function != 0) {
      s.termination_time_function = curve_index_or_error(s.termination_time_function, kCodeTime, 1, 1, 1);
      // The fixed end is moved out of reach so that it does not stop the run before the function
      // does. Default output intervals derived from it grow too: 1e20 / 100 gives 1e18.
      s.termination_time = 1e20;
    }
    // The curve is the command's first integer, which follows its five reals, so errors name field
    // 6.
    if (s.max_time_step_curve != 0)
      s.max_time_step_curve = curve_index_or_error(s.max_time_step_curve, kCodeTime, 1, 1, 6);
    // A maximum step or mass scaling factor of 0 means no limit and becomes a very large number.
    if (s.max_time_step == 0.0) s.max_time_step = 1e10;
    if (s.max_mass_scaling_factor == 0.0) s.max_mass_scaling_factor = 1e20;
    if (s.max_time_step < 0.0) input_error(kCodeTime, 1, 1, 4, kMessageNegativeMaximumTimeStepSize, 1);
  } else {
    s.max_time_step = 1e10;
    s.min_time_step = 0.0;
    s.time_step_scale_factor = 0.9;
    if (commands >= 2) input_error(kCodeTime, 2, 0, 0, kMessageMultipleCommandsNotAllowed, 1);
  }

  echo_heading("[ TIME ]");
  echo_blank_line();
  echo_real(report_label("Termination time"), s.termination_time, 30);
  echo_real(report_label("Time step scale factor"), s.time_step_scale_factor, 30);
  if (s.min_time_step_function != 0)
    echo_int(report_label("Minimum time step function"), s.min_time_step_function, 30, 1);
  else
    echo_real(report_label("Minimum allowed time step"), s.min_time_step, 30);
  echo_real(report_label("Maximum allowed time step"), s.max_time_step, 30);
  echo_real(report_label("Maximum mass scaling factor"), s.max_mass_scaling_factor, 30);
  echo_blank_line();

  // The index replaces the user ID only now, because the table above prints the ID.
  if (s.min_time_step_function != 0)
    s.min_time_step_function = curve_index_or_error(s.min_time_step_function, kCodeTime, 1, 1, 3);
}

// Needs the final termination time from setup_time_settings, both for the default intervals and
// for the dump comparison.
void setup_output_settings() {
  RunSettings& s = run_settings;
  s.result_db_switches[0] = s.result_db_switches[1] = 0;
  s.restart_entity_type = s.restart_entity_id = 0;
  s.result_db_option = 0;
  s.dump_beyond_end = 0;
  const int commands = count(kCodeOutput);
  if (commands == 1) {
    const std::int64_t sr = setup_records::real_stride(kCodeOutput, 4);
    s.global_output_interval = first_real(kCodeOutput, 1);
    s.ascii_output_interval = first_real(kCodeOutput, 2);
    s.dump_interval = first_real(kCodeOutput, 3);
    // The fragment list is on (1) or off (0); any other value is a typing
    // error, not a quiet "off".
    const double fragment_list = first_real(kCodeOutput, 4);
    if (fragment_list != 0.0 && fragment_list != 1.0) input_error(kCodeOutput, 1, 1, 4, kMessageInvalidNumber, 1);
    s.fragment_list_output = nint(fragment_list);
    s.global_output_function = nint(setup_records::function_at(kCodeOutput, sr, 1, 1));
    s.ascii_output_function = nint(setup_records::function_at(kCodeOutput, sr, 1, 2));
    // A negative interval is accepted when a function reference stands in its place.
    if (s.global_output_interval < 0.0 && s.global_output_function == 0)
      input_error(kCodeOutput, 1, 1, 1, kMessageNegativeOutputInterval, 1);
    if (s.ascii_output_interval < 0.0 && s.ascii_output_function == 0)
      input_error(kCodeOutput, 1, 1, 2, kMessageNegativeOutputInterval, 1);
    if (s.dump_interval < 0.0) input_error(kCodeOutput, 1, 1, 3, kMessageNegativeOutputInterval, 1);
    // An interval of 0 asks for the default: a termination time of 0.02 gives global output each
    // 2e-4 and ASCII output each 2e-5.
    if (s.global_output_interval == 0.0) s.global_output_interval = s.termination_time / 100.0;
    if (s.ascii_output_interval == 0.0) s.ascii_output_interval = s.termination_time / 1000.0;
    s.result_db_switches[0] = first_int(kCodeOutput, 1);
    s.result_db_switches[1] = first_int(kCodeOutput, 2);
    s.restart_entity_type = first_int(kCodeOutput, 3);
    s.restart_entity_id = first_int(kCodeOutput, 4);
    s.compression_level = first_int(kCodeOutput, 5);
    // 0 selects the default level 9, and larger values are cut to 9.
    if (s.compression_level == 0 || s.compression_level > 9) s.compression_level = 9;
    // A compression switch that is already set stays; the command's field counts only while it is
    // 0.
    if (s.compress == 0) s.compress = first_int(kCodeOutput, 6);
    s.result_db_option = first_int(kCodeOutput, 7);
    // This comparison must come before 0 is replaced by 1e20; otherwise a run that asked for no
    // dumps would be marked as having its dump interval beyond the end.
    if (s.dump_interval > s.termination_time) s.dump_beyond_end = 1;
    if (s.dump_interval == 0.0) s.dump_interval = 1e20;
  } else {
    s.dump_interval = 1e20;
    s.ascii_output_interval = s.termination_time / 1000.0;
    s.global_output_interval = s.termination_time / 100.0;
    s.global_output_function = s.ascii_output_function = 0;
    if (commands >= 2) input_error(kCodeOutput, 2, 0, 0, kMessageMultipleCommandsNotAllowed, 1);
  }
  std::fill(std::begin(s.state_export_options), std::end(s.state_export_options), 0);
  // The entity given here overrides the one from "*OUTPUT", even when its fields are both 0.
  if (count(kCodeOutputState) == 1) {
    s.restart_entity_type = first_int(kCodeOutputState, 1);
    s.restart_entity_id = first_int(kCodeOutputState, 2);
    // The state export's own command asks for an export: with no entity
    // (type 0, ID 0, the default of both fields) it holds the whole model.
    if (s.restart_entity_type == 0 && s.restart_entity_id == 0) s.restart_entity_type = 100;
    for (int j = 3; j <= 6; ++j) s.state_export_options[j - 3] = first_int(kCodeOutputState, j);
  }
  // In set-up-only mode, unless bit 4 is set, these fixed values replace the switches the command
  // gave.
  if (setup_only_state.setup_only != 0 && !setup_only_bit(4)) {
    s.result_db_switches[0] = 1;
    s.result_db_switches[1] = 2;
  }

  echo_heading("[ OUTPUT ]");
  echo_blank_line();
  if (s.global_output_function != 0)
    echo_int(report_label("Global output function ID"), s.global_output_function, 30, 1);
  else
    echo_real(report_label("Global output interval"), s.global_output_interval, 30);
  if (s.ascii_output_function != 0)
    echo_int(report_label("ASCII output function ID"), s.ascii_output_function, 30, 1);
  else
    echo_real(report_label("ASCII output interval"), s.ascii_output_interval, 30);
  echo_real(report_label("Dump file output interval"), s.dump_interval, 30);
  echo_text(report_label("Fragment list output"), s.fragment_list_output == 1 ? "yes" : "no", 30);
  // Type 0 is printed as a part set, like type 7. Types not listed print no line, though the
  // setting is kept.
  switch (s.restart_entity_type) {
    case 0:
    case 7: echo_int(report_label("Part set in restart file"), s.restart_entity_id, 30, 1); break;
    case 6: echo_int(report_label("Part ID in restart file"), s.restart_entity_id, 30, 1); break;
    case 100: echo_label_line("All parts in restart file"); break;
    default: break;
  }
  echo_blank_line();

  // Looked up after the table for the same reason as the minimum step function: the report shows
  // user IDs.
  if (s.global_output_function != 0)
    s.global_output_function = curve_index_or_error(s.global_output_function, kCodeOutput, 1, 1, 1);
  if (s.ascii_output_function != 0)
    s.ascii_output_function = curve_index_or_error(s.ascii_output_function, kCodeOutput, 1, 1, 2);
}

void build_restart_list() {
  const RunSettings& s = run_settings;
  // An ID of 0 names nothing to keep, except with type 100, which stands for the whole model and
  // needs no ID.
  if (s.restart_entity_id == 0 && s.restart_entity_type != 100) return;
  // The counting pass gives the length, the lambda extends the integer array to it, and the list
  // can then be filled.
  run_two_pass<1>("the restart part list", restart_part_list, [](const PassCounts<1>& sizes) {
    db_extend_long("ip_restart_list", 0, sizes[0], "i");
    return true;
  });
}

void check_sms_linear() {
  if (count(kCodeSmsLinearCommands) == 0) return;
  if (model_flags.sms_active != 0) input_error(kCodeSmsLinearCommands, 1, 1, 0, kMessageCanNotBeCombinedWithSms, 1);
  // Mode 2 is distinct from the mode 1 that refuse_gpu_modules tests for, so linear mass scaling
  // does not count as work for the device time integration.
  model_flags.sms_active = 2;
}
