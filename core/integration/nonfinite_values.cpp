#include "core/integration/nonfinite_values.h"

#include <cmath>

#include "core/database/run_state.h"
#include "core/expressions/curves.h"

NonFiniteValue nonfinite_value;

bool finite_load_value(double v, int command, int curve_index) {
  if (std::isfinite(v)) return true;
  if (nonfinite_value.command == 0) {
    nonfinite_value.command = command;
    nonfinite_value.curve_id = curve_index > 0 ? curve_record(curve_index)[curve_int::id] : 0;
    nonfinite_value.time = run_clock.time;
  }
  return false;
}
