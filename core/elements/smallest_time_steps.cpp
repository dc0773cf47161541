#include "core/elements/smallest_time_steps.h"

#include <string_view>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_state.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_exports.h"

namespace {

constexpr double kNoStep = 1e20;

SmallestTimeSteps empty_list() {
  SmallestTimeSteps list{};
  for (double& step : list.step) step = kNoStep;
  return list;
}

// A heading written as a label alone, in a field as wide as the label.
void heading(std::string_view text) { echo_int(text, 0, static_cast<int>(text.size()), 0); }

}  // namespace

SmallestTimeSteps smallest_time_steps = empty_list();

void reset_smallest_time_steps() { smallest_time_steps = empty_list(); }

void keep_smallest_time_steps(double step, int e, int type) {
  SmallestTimeSteps& list = smallest_time_steps;
  // Only a real limit is an entry: a step of 1e20 or more (or NaN) would
  // otherwise raise the count and show up as an element with ID 0.
  if (!(step < kNoStep)) return;
  const int n = list.count < kSmallestStepCapacity ? list.count + 1 : kSmallestStepCapacity;
  if (step >= list.step[n - 1]) return;
  list.count = n;
  int i = 0;
  while (list.step[i] <= step) ++i;  // first entry above the step; ties stay ahead
  for (int k = n - 1; k > i; --k) {
    list.step[k] = list.step[k - 1];
    list.id[k] = list.id[k - 1];
  }
  list.step[i] = step;
  list.id[i] = element_i2u_(&e, &type);
}

std::string smallest_time_step_line(std::int32_t id, double step) {
  std::string number;
  put_i(number, id, 8);
  std::string line = "  ";
  line += adjust_left(number);
  line += "    ";
  put_e(line, step, 12, 4);
  line.resize(30, ' ');
  return line;
}

void report_smallest_time_steps() {
  const SmallestTimeSteps& list = smallest_time_steps;
  if (list.count <= 0 || run_flags.log_on == 0) return;
  heading("[ ELEMENTS WITH SMALLEST CRITICAL TIME STEPS ]");
  echo_blank_line();
  heading("  Element ID    Time step size");
  for (int k = 0; k < list.count; ++k) write_line(kReportUnit, smallest_time_step_line(list.id[k], list.step[k]));
  echo_blank_line();
}
