// The contact worker of the time step: started after the per-step contact
// set-up, running beside the element, load and connector stages, joined
// before the forces are summed. The worker's wall time goes to timer 6
// ("contact forces").
//
// One worker computes all "*CONTACT" forces. A model whose contacts read
// friction or wear curves computes them on the main thread at the start
// instead: curve look-ups keep per-record caches that the main thread's own
// look-ups share, and the contact work reads only data the element stages
// leave alone, so the results are the same either way.
#include <thread>

#include "core/contact/contact_definitions.h"
#include "core/contact/contact_forces.h"
#include "core/contact/contact_state.h"
#include "core/contact/legacy_contact.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/timers.h"
#include "core/elements/element_threads.h"
#include "core/mesh/model_counts.h"
#include "core/run/pending_stages.h"

namespace {

constexpr int kContactForcesTimer = 6;

// The one surface-contact worker of the step and its timing record.
struct ContactWorker {
  std::thread thread;
  TimerSlot record;
  float seconds = 0.0f;
  bool started = false;
};
ContactWorker contact_worker;

void contact_thread_main(ContactWorker* worker) {
  worker->record.start_counter = performance_counter();
  contact_forces_thread();
  worker->record.stop_counter = performance_counter();
  const double elapsed = static_cast<double>(worker->record.stop_counter - worker->record.start_counter) /
                         static_cast<double>(worker->record.frequency);
  worker->record.last_elapsed = static_cast<float>(elapsed);
  if (worker->record.last_elapsed > 0.0f) worker->seconds += worker->record.last_elapsed;
}

// Some contact reads a friction or wear curve.
bool contact_curves_used() {
  for (int c = 0; c < model_counts.contact_count; ++c) {
    const std::int32_t* rec = pool_i + ip_csup_idat + std::int64_t{c} * kContactRecordInts;
    if (rec[1] != 0 || rec[2] != 0 || rec[13] != 0) return true;
  }
  return false;
}

}  // namespace

void start_contact_threads(int legacy_count, int contact_count) {
  ContactWorker& w = contact_worker;
  w.started = false;
  w.seconds = 0.0f;
  // The legacy definitions run beside the element stages when they are the
  // only contact family; beside "*CONTACT" they run after its worker has
  // finished (both write the nodal friction energy).
  if (legacy_count > 0 && contact_count <= 0) start_legacy_contact_workers();
  if (contact_count <= 0) return;
  w.record = TimerSlot{};
  w.record.frequency = kCounterFrequency;
  w.record.accumulator = &w.seconds;
  if (contact_curves_used()) {
    contact_thread_main(&w);
    return;
  }
  w.thread = std::thread([&w] {
    name_worker_thread();
    contact_thread_main(&w);
  });
  w.started = true;
}

void join_contact_threads(int legacy_count, int contact_count) {
  ContactWorker& w = contact_worker;
  if (w.started) {
    w.thread.join();
    w.started = false;
  }
  float seconds = contact_count > 0 ? w.seconds : 0.0f;
  if (legacy_count > 0) {
    if (contact_count > 0) start_legacy_contact_workers();
    seconds += join_legacy_contact_workers();
  }
  if (TimerSlot* slot = timer_slot(kContactForcesTimer); slot != nullptr && slot->accumulator != nullptr)
    *slot->accumulator += seconds;
}
