/*
 * Defines the run-wide state and returns it to its initial values.
 */
#include "core/database/run_state.h"

RunClock run_clock;
RunRequests run_requests;
RunFlags run_flags;
float timing_table[52];

void reset_run_state() {
  run_clock = RunClock{};
  run_requests = RunRequests{};
  // Saved first because the next assignment resets every flag; timing_table is left alone.
  const RunFlags command_line = run_flags;
  run_flags = RunFlags{};
  run_flags.log_on = command_line.log_on;
  run_flags.setup_only = command_line.setup_only;
  run_flags.mode_bits = command_line.mode_bits;
  run_flags.benchmark_mode = command_line.benchmark_mode;
  run_flags.list_out = command_line.list_out;
}
