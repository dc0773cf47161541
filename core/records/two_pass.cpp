/*
 * Formats the two size lists of a failed count-allocate-fill set-up into one error line, prints it
 * after a blank line and stops the run.
 */
#include "core/records/two_pass.h"

#include <string>

#include "core/database/file_units.h"
#include "core/records/setup_records.h"

namespace {

std::string size_list(std::span<const std::int64_t> sizes) {
  std::string text;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    if (k > 0) text += ", ";
    text += std::to_string(sizes[k]);
  }
  return text;
}

}  // namespace

void report_two_pass_mismatch(std::string_view feature, std::span<const std::int64_t> counted,
                              std::span<const std::int64_t> written) {
  std::string line = " Error: set-up of ";
  line += feature;
  line += " wrote " + size_list(written) + " entries where " + size_list(counted) + " were counted";
  write_line(kStdoutUnit, "");
  write_line(kStdoutUnit, line);
  // The function is declared noreturn, so this call must not come back.
  stop_setup(1);
}
