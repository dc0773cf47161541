// Time totals of one GPU module or of the solver's transfers: compute
// (kernels and device work), send (uploads) and receive (downloads), each
// fed by its own timer, printed as one row of the GPU timing table.
#pragma once

#include <string>

#include "core/database/timers.h"

struct ModuleTiming {
  TimerSlot* compute_timer = nullptr;
  TimerSlot* send_timer = nullptr;
  TimerSlot* receive_timer = nullptr;
  std::string info_path;
  float compute_s = 0.0f;
  float send_s = 0.0f;
  float receive_s = 0.0f;

  ModuleTiming() = default;
  ModuleTiming(const ModuleTiming&) = delete;
  ModuleTiming& operator=(const ModuleTiming&) = delete;
  ~ModuleTiming();

  // send + compute + receive, summed in single precision in that order.
  float total() const { return send_s + compute_s + receive_s; }
};

void module_timing_init(ModuleTiming& record, const std::string& info_path);
// Starts a timer of the record (its start count from the counter).
inline void module_timer_start(TimerSlot* timer) { timer->start_counter = performance_counter(); }
// One row: appended to the record's file ("   %-21s..."), or on the console
// ("  %-21s...").
void module_timing_print(const ModuleTiming& record, bool to_file, const char* name);
// The row text of either form.
std::string module_timing_row(const ModuleTiming& record, bool to_file, const char* name);
