// The per-step entry of the "*CONTACT" family on the CPU: the shared face
// state of the step (accumulators, active faces, penalty time step at time 0
// and the face node buffers, which alternate between current and previous
// with the parity of the step counter).
#include <algorithm>

#include "core/contact/contact_faces_step.h"
#include "core/contact/contact_state.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/database/timers.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/run/pending_stages.h"
#include "core/setup/run_settings.h"

namespace {
constexpr int kContactSetupTimer = 19;
}

void contact_setup_cpu() {
  ContactRunState& st = contact_run_state;
  if (!named_array_empty(POOL_S, named_slot::ip_face_pressure))
    std::fill_n(pool_s + ip_face_pressure, model_counts.face_count, 0.0f);
  if (model_counts.contact_count == 0 || st.face_count == 0) return;
  timer_start(kContactSetupTimer);
  const bool even = run_settings.step_counter % 2 == 0;
  double* current = pool_r + (even ? ip_csup_xf : ip_csup_xf0);
  double* previous = pool_r + (even ? ip_csup_xf0 : ip_csup_xf);
  std::fill_n(pool_s + ip_csup_force, 3 * std::int64_t{model_counts.node_count}, 0.0f);
  clear_part_contact_sums();
  update_contact_face_activation();
  if (run_clock.time == 0.0) contact_penalty_time_step();
  gather_face_node_coords(current, previous, run_clock.time);
  st.contact_search_request = 0;
  timer_stop(kContactSetupTimer);
}
