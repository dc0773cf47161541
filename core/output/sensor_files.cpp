/*
 * Heads the sensor files with a title table and reports failures on them. Heading and table rows
 * go out through write_sensor_line, which hands a failed write to result_file_io_error together
 * with the path of the unit. The unit has to be open by then, for instance through
 * open_sensor_file.
 */
#include "core/output/sensor_files.h"

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/output/result_files.h"
#include "core/records/setup_records.h"

namespace {

constexpr std::string_view kNarrowRule = "#--------------------------------------------------------------|--------|";
constexpr std::string_view kNarrowHead = "#                            title                             |   id   |";
constexpr std::string_view kWideRule =
    "#------------------------------------------------------------------------------------------------------|--------|";
constexpr std::string_view kWideHead =
    "#                                                title                                                 |   id   |";

}  // namespace

void write_sensor_line(int unit, const std::string& line) {
  if (!write_line(unit, line)) result_file_io_error(unit, unit_path(unit), "write failed");
}

void write_title_table_heading(int unit, bool wide) {
  const std::string rule(wide ? kWideRule : kNarrowRule);
  write_sensor_line(unit, rule);
  write_sensor_line(unit, std::string(wide ? kWideHead : kNarrowHead));
  write_sensor_line(unit, rule);
}

void write_title_table_line(int unit, std::string_view title, int id, bool wide) {
  const std::size_t width = wide ? 100 : 60;
  std::string line = "#%";
  // The title is cut first and then padded with blanks, so a 75-character title keeps 60
  // characters in a narrow table and the ID column stays aligned.
  std::string t(title.substr(0, std::min(title.size(), width)));
  t.resize(width, ' ');
  line += t;
  put_i(line, id, 10);
  write_sensor_line(unit, line);
}

void open_sensor_file(int unit, int entry) {
  const std::string& path = result_file_path(entry);
  std::string error;
  if (!open_unit(unit, path, UnitOptions{}, &error)) result_file_io_error(unit, path, error);
}

// The title width serves only to find the first data line of the record for the message; a count
// of 0 checks nothing.
void refuse_sensor_ids_below_one(int code, std::int64_t stride, std::int64_t title_width, int count) {
  for (int k = 1; k <= count; ++k)
    if (setup_records::int_at(code, stride, k, 1) < 1) input_error(code, k, setup_records::first_data_line(code, title_width, k), 1, kMessageInvalidValue, 1);
}
