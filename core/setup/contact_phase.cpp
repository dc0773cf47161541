// The start of the contact stage: the note on contact without GPU
// acceleration and the first pool reservation of the contact arrays. The
// contact families themselves are set up by setup_contacts.
#include <string>

#include "core/database/reservations.h"
#include "core/input/attention.h"
#include "core/input/report_writers.h"
#include "core/mesh/model_counts.h"
#include "core/setup/contact_phase.h"
#include "core/setup/pending_features.h"
#include "core/setup/run_settings.h"
#include "core/setup/setup_driver.h"

ContactPhaseState contact_phase_state;

namespace {
constexpr int kAttentionCpuContact = 20;
}  // namespace

void setup_contact_preparation() {
  contact_phase_state.wear = 0;
  if (run_settings.gpu_contact == 0 && model_counts.contact_count != 0) {
    att_label("Contact calculations without GPU acceleration may be slow.", 58);
    att_blank_line();
    raise_warning_flag(kAttentionCpuContact);
  }
  db_reserve_contact(1, std::int64_t{model_counts.legacy_contact_count} + model_counts.contact_count, 0,
                     reservation_counts());
}
