/*
 * Holds the shared counters, hooks and dump writer of the result output; a reset restores the
 * first two to their defaults and leaves the installed writer in place.
 */
#include "core/output/result_output_state.h"

#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/database/fixed_format.h"

ResultOutputState result_output_state;
ResultOutputHooks result_output_hooks;
void (*restart_dump_writer)(int dump_number, bool run_ends) = nullptr;

void reset_result_output_state() {
  result_output_state = ResultOutputState{};
  result_output_hooks = ResultOutputHooks{};
}

// A folder of blanks counts as none, hence the trim.
bool result_states_written() { return !(run_flags.benchmark_mode == 1 && trim_blanks(output_folder()).empty()); }

bool restart_dump_due(double dump_clock) {
  return dump_clock >= run_clock.dump_interval || run_requests.stop == 1 || run_requests.dump == 1;
}
