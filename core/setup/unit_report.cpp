/*
 * Takes the unit system code from the command records, sets up the unit table and reports the
 * chosen units. read_unit_system stores the code in run_settings before it calls
 * setup_unit_systems, which reads it from there.
 */
#include "core/setup/unit_report.h"

#include <string_view>

#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"

namespace {


}  // namespace

void setup_unit_systems() {
  const int system = run_settings.unit_system;
  model_unit_system = system;
  fill_unit_system_table();
  // The table is filled before this exit, so a code outside the range skips just the report, not
  // the set-up of the table.
  if (system < 1 || system > kUnitSystemCount) return;
  const UnitSystemRow& row = unit_system_table.systems[system];
  static constexpr const char* kLabels[4] = {"Mass", "Distance", "Time", "Temperature"};
  echo_heading("[ UNITS ]");
  echo_blank_line();
  for (int k = 0; k < 4; ++k) {
    echo_text(report_label(kLabels[k]), std::string_view(row.unit_names[k], kUnitNameLength), 30);
  }
  echo_blank_line();
}

void read_unit_system() {
  const int commands = setup_records::count(kCodeUnitSystemCommand);
  run_settings.unit_system = 0;
  if (commands == 1) {
    run_settings.unit_system = setup_records::first_int(kCodeUnitSystemCommand, 1);
    setup_unit_systems();
  } else if (commands >= 2) {
    input_error(kCodeUnitSystemCommand, 2, 0, 0, kMessageMaximumOneUnitSystemCommandIs, 1);
  }
}
