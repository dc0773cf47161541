#include "core/integration/nonfinite_values.h"

#include <cmath>
#include <mutex>

#include "core/database/run_state.h"
#include "core/expressions/curves.h"
#include "core/expressions/curve_queries.h"

NonFiniteValue nonfinite_value;

namespace {
std::mutex nonfinite_value_mutex;
}  // namespace

bool finite_load_value(double v, int command, int curve_index) {
  if (std::isfinite(v)) return true;
  // Contact and particle loops evaluate their curves on several threads (of
  // the team or the contact workers): one of them at a time writes the record.
  const std::lock_guard<std::mutex> hold(nonfinite_value_mutex);
  if (nonfinite_value.command == 0) {
    nonfinite_value.command = command;
    nonfinite_value.curve_id = curve_index > 0 ? curve_record(curve_index)[curve_int::id] : 0;
    nonfinite_value.time = run_clock.time;
  }
  return false;
}

double finite_curve_value(int curve, double x, int command, double fallback) {
  const double v = load_curve(curve, x);
  return finite_load_value(v, command, curve) ? v : fallback;
}
