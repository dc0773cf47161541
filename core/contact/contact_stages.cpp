// The contact stages of the time step around the element stages.
//
// The "*CONTACT" forces run on the thread team of the step (see
// surface_contact_forces) right after the per-step contact set-up, before the
// element stages: the contact work reads only data the element stages
// leave alone, so the results are the same as after them. Their wall time
// goes to timer 19 with the set-up, the "contact update" of the timing
// report.
//
// The legacy contact definitions keep their own workers beside the element
// stages when they are the only contact family; beside "*CONTACT" they run
// in legacy_contact_stage, after it (both write the nodal friction energy). Their wall time goes
// to timer 6.
#include "core/contact/contact_stages.h"

#include "core/contact/contact_forces.h"
#include "core/contact/legacy_contact.h"
#include "core/database/timers.h"

void contact_forces_stage(int legacy_count, int contact_count) {
  if (legacy_count > 0 && contact_count <= 0) start_legacy_contact_workers();
  if (contact_count <= 0) return;
  timer_start(kContactSetupTimer);
  surface_contact_forces();
  timer_stop(kContactSetupTimer);
}

void legacy_contact_stage(int legacy_count, int contact_count) {
  if (legacy_count <= 0) return;
  if (contact_count > 0) start_legacy_contact_workers();
  const float seconds = join_legacy_contact_workers();
  if (TimerSlot* slot = timer_slot(kContactForcesTimer); slot != nullptr && slot->accumulator != nullptr)
    *slot->accumulator += seconds;
}
