/*
 * Keeps a table of heap-allocated timer slots, each adding its measured intervals into one entry
 * of the caller's float table. create_timer_slots must run before a slot is started or stopped,
 * and the caller's table must outlive that use.
 */
#include "core/database/timers.h"

#include <array>
#include <cmath>

namespace {

std::array<TimerSlot*, kTimerSlots + 1> slot_table{};  // index 0 unused

const std::int64_t process_start = performance_counter();

}  // namespace

void create_timer_slots(float* timing_table) {
  for (int k = 1; k <= kTimerSlots; ++k) {
    auto* slot = new TimerSlot;
    timing_table[k - 1] = 0.0f;
    slot->accumulator = &timing_table[k - 1];
    slot->frequency = kCounterFrequency;
    // On a repeated call the slot made by the earlier one is freed here before its pointer is
    // replaced.
    delete slot_table[k];
    slot_table[k] = slot;
  }
}

void free_timer_slots() {
  for (auto& slot : slot_table) {
    delete slot;
    slot = nullptr;
  }
}

TimerSlot* timer_slot(int id) { return slot_table[id]; }

void timer_start(int id) { slot_table[id]->start_counter = performance_counter(); }

void timer_stop_record(TimerSlot& slot) {
  slot.stop_counter = performance_counter();
  const double elapsed = (static_cast<double>(slot.stop_counter) -
                          static_cast<double>(slot.start_counter)) /
                         static_cast<double>(slot.frequency);
  slot.last_elapsed = static_cast<float>(elapsed);
  // A zero, negative or not-a-number interval is kept as the last value only.
  if (slot.last_elapsed > 0.0f && slot.accumulator != nullptr) {
    *slot.accumulator += slot.last_elapsed;
  }
}

void timer_stop(int id) { timer_stop_record(*slot_table[id]); }

void wall_clock_seconds(float& seconds) {
  const std::int64_t ms = (performance_counter() - process_start) / 1'000'000;
  // Milliseconds beyond the 32-bit range, almost 25 days, turn into -1, so the caller then gets
  // -0.001 seconds.
  const std::int64_t count = (ms < 0 || ms > 2'147'483'647) ? -1 : ms;
  seconds = static_cast<float>(count) / 1000.0f;
}
