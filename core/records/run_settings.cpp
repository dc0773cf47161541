/*
 * Keeps the run-wide settings and the set-up-only state as plain globals, and gives set-up one way
 * to end the program and one to write a line to both console and report.
 */
#include "core/records/run_settings.h"

#include <algorithm>
#include <cstdio>

#include "core/database/exit.h"
#include "core/database/file_units.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/records/setup_records.h"

RunSettings run_settings = {};
SetupOnlyState setup_only_state = {};
SetupOptions setup_options = {};

void reset_run_settings() { run_settings = RunSettings{}; }

void set_setup_only_mode(bool setup_only, int bits, bool mode_value_present) {
  setup_only_state.setup_only = setup_only ? 1 : 0;
  // Without set-up-only mode the bits are dropped, so setup_only_bit answers false for every flag.
  // The mask keeps ten bits: 1032 = 1024 + 8 becomes 8.
  setup_only_state.bits = setup_only ? (bits & 0x3ff) : 0;
  setup_only_state.mode_value_present = setup_only && mode_value_present ? 1 : 0;
}

bool setup_only_bit(int bit_value) { return (setup_only_state.bits & bit_value) != 0; }

bool setup_only_skips_particle_domains() {
  return setup_only_state.setup_only != 0 && setup_only_state.mode_value_present != 0 && !setup_only_bit(8);
}

int current_model_only_state() {
  if (setup_only_state.setup_only == 0) return setup_only_state.model_only_state;
  // Taking the larger value keeps a stored 2 when the messages only report 1; the stored state
  // itself is not changed.
  return std::max(setup_only_state.model_only_state, message_error_state());
}

void reset_setup_only_state() {
  setup_only_state = SetupOnlyState{};
  setup_options = SetupOptions{};
}

void stop_setup(int code) {
  std::fflush(stdout);
  close_all_units();
  run_early_exit_cleanup();
  exit_program(code);
}

void console_and_report_line(std::string_view text) {
  write_line(kStdoutUnit, text);
  if (echo_enabled != 0 && unit_is_open(kReportUnit)) write_line(kReportUnit, text);
}
