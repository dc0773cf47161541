// The per-step particle driver. The particle step itself (detonation, gas
// collisions, motion and the loads on the structure) comes with a later
// version: a model with a particle domain sets up completely, but its
// particles would stay frozen while the run went on, so the first step ends
// the run with an error instead (results written, status 1). A run that
// ends at time 0 sets the particles up and stops without stepping them.
#include <string>

#include "core/database/run_state.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/particles/particle_setup.h"
#include "core/run/pending_stages.h"
#include "core/setup/run_settings.h"
#include "core/setup/setup_records.h"

void particle_blast_step() {
  if (particle_run_state.model_switch == 0 || run_requests.signal_stop != 0) return;
  if (!(run_settings.termination_time > 0.0)) return;
  static constexpr std::string_view kText =
      "The particle step is not available: particles of *PARTICLE_DOMAIN do not move yet (set up only with a "
      "termination time of 0 or m=8)";
  console_and_report_line("");
  console_and_report_line(" Error: " + std::string(kText));
  console_and_report_line("");
  record_input_error(error_file_record(false, "PARTICLE_DOMAIN", false, "", 0, 0, kText));
  run_requests.stop = 1;
  run_requests.signal_stop = 1;
}
