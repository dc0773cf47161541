/*
 * Reports an expression error and ends the run: each reporting function here calls
 * end_run_after_input_error last. Free text is built as one string and flushed to the console
 * first, while numbered messages go through the shared input message writers.
 */
#include "core/expressions/expression_errors.h"

#include <cstdio>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"

void expression_console_error(std::initializer_list<std::string_view> lines, bool to_report) {
  std::string text = "\n\n";
  for (const std::string_view line : lines) {
    text += ' ';
    text += trim_right(line);
    text += '\n';
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  // The report gets its copy only while echo is on and its unit is open; the console text is
  // already out by then, so it does not depend on either.
  if (to_report && echo_enabled == 1 && unit_is_open(kReportUnit)) {
    write_line(kReportUnit, "");
    write_line(kReportUnit, "");
    for (const std::string_view line : lines) write_line(kReportUnit, " " + std::string(trim_right(line)));
    flush_unit(kReportUnit);
  }
  end_run_after_input_error();
}

void expression_caret_error(int message, std::string_view text, int column, int length) {
  input_error_caret(-1, -1, -1, -1, message, 1, text, column, length);
  end_run_after_input_error();
}

void expression_input_error(int message) {
  input_error(-1, -1, -1, -1, message, 1);
  end_run_after_input_error();
}

void expression_input_error_value(int message, int value) {
  input_error_value(-1, -1, -1, -1, message, 1, value);
  end_run_after_input_error();
}

std::string expression_error_location() {
  std::string text;
  message_location(text, 0);
  return text;
}
