/*
 * Gives a timing record three heap timers, each tied to one of the record's own float totals, and
 * formats those totals as a table row for the console or the info file. Initialisation must come
 * before the first timer start.
 */
#include "ext/gpu/src/module_timing.h"

#include "ext/gpu/src/gpu_api.h"

#include <cstdio>

ModuleTiming::~ModuleTiming() {
  delete compute_timer;
  delete send_timer;
  delete receive_timer;
}

void module_timing_init(ModuleTiming& record, const std::string& info_path) {
  record.info_path = info_path;
  record.compute_s = record.send_s = record.receive_s = 0.0f;
  const auto make = [](TimerSlot*& timer, float* total) {
    // Deleting the old timer first allows a record to be initialised again, and is harmless on
    // null. The accumulator points into the record itself, so the record must stay at its address.
    delete timer;
    timer = new TimerSlot;
    timer->frequency = kCounterFrequency;
    timer->accumulator = total;
  };
  make(record.compute_timer, &record.compute_s);
  make(record.send_timer, &record.send_s);
  make(record.receive_timer, &record.receive_s);
}

std::string module_timing_row(const ModuleTiming& record, bool to_file, const char* name) {
  char row[256];
  std::snprintf(row, sizeof(row), to_file ? "   %-21s%10.3f  %10.3f  %10.3f  %10.3f\n" : "  %-21s%10.3f  %10.3f  %10.3f  %10.3f\n",
                name, static_cast<double>(record.total()), static_cast<double>(record.compute_s),
                static_cast<double>(record.send_s), static_cast<double>(record.receive_s));
  return row;
}

void module_timing_print(const ModuleTiming& record, bool to_file, const char* name) {
  const std::string row = module_timing_row(record, to_file, name);
  if (!to_file) {
    std::fputs(row.c_str(), stdout);
    return;
  }
  write_info_text(record.info_path, row, "a");
}
