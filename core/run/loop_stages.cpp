#include "core/run/loop_stages.h"

#include "core/database/run_state.h"
#include "core/fracture/fragments.h"
#include "core/output/result_output_state.h"
#include "core/records/run_settings.h"

// Fragments are found when the next result state is due: the output
// interval has elapsed, or the run ends with this step. A benchmark run
// without an output folder writes no result states, hence no fragments.
void fragment_output_step() {
  if (run_settings.fragment_list_output != 1 || run_flags.setup_only != 0) return;
  if (!result_states_written()) return;
  const RunClock& c = run_clock;
  if (c.global_output_clock >= c.global_output_interval || c.time >= c.t_end || run_requests.stop != 0 ||
      run_requests.output != 0)
    analyse_fragments();
}
