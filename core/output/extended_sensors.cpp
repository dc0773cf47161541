// Extended sensors: each "*OUTPUT_SENSOR_EXTENDED" command (a group) derives
// values from a range of output sensors with two Python functions of the
// module that its title names: "init" gives the starting values at set-up,
// "update" the new values of one sensor every step from its current values
// and measured quantities. At the group's output interval one row per sensor
// goes to the group's file, which is opened and closed around every write.
//
// The group and entry records live in the work pools (their counts in
// sensor_counts), so a restart dump carries the values and the output clocks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/progress.h"
#include "core/database/run_paths.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/message_codes.h"
#include "core/input/messages.h"
#include "core/input/parser.h"
#include "core/input/report_writers.h"
#include "core/mesh/element_accessors.h"
#include "core/mesh/element_types.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/output/result_files.h"
#include "core/output/sensor_files.h"
#include "core/output/sensors.h"
#include "core/records/part_data.h"
#include "core/records/run_settings.h"
#include "core/records/setup_records.h"
#include "core/integration/nonfinite_values.h"

namespace {

constexpr int kTitleLength = 160;
constexpr int kNameLength = 40;
constexpr int kExtendedUnit = 144;

// Group record: integers (1-based as named) and reals.
constexpr int kFirstId = 1, kLastId = 2, kValueCount = 3, kCurveCount = 4, kUpdateFunction = 5, kFirstCurve = 6;
// Integer 11 keeps the group ID for the messages of the step.
constexpr int kGroupId = 11;
constexpr int kInterval = 1, kSinceOutput = 2;

// One stored command: positions of its integers, reals and characters, and
// the number of its value-name lines.
struct GroupCommand {
  std::int64_t ints = 0;   // group ID, first and last sensor ID, five curve IDs
  std::int64_t reals = 0;  // output interval
  std::int64_t chars = 0;  // title (160), then the value names (40 each)
  std::int32_t names = 0;
};

// The stored commands in order: every record ends with the separators, and
// the value names fill 40 characters each up to the separator character.
std::vector<GroupCommand> stored_groups() {
  const KeywordData d = keyword_data(kCodeOutputSensorExtended);
  std::vector<GroupCommand> groups;
  std::int64_t i = 0, r = 0, c = 0;
  for (std::int32_t k = 1; k <= d.records && i < d.int_count; ++k) {
    GroupCommand g;
    g.ints = d.ints + i;
    g.reals = d.reals + r;
    g.chars = d.chars + c;
    while (i < d.int_count && pool_i[d.ints + i] != kRecordSeparatorInt) ++i;
    while (r < d.real_count && pool_r[d.reals + r] != kRecordSeparatorReal) ++r;
    std::int64_t at = c + kTitleLength;
    while (at < d.char_count && pool_c[d.chars + at] != kRecordSeparatorChar) {
      at += kNameLength;
      ++g.names;
    }
    groups.push_back(g);
    ++i;
    ++r;
    c = at + 1;
  }
  return groups;
}

std::int32_t* group_ints(int g) { return pool_i + ip_senext_iglob + std::int64_t{kExtendedGroupInts} * (g - 1); }
double* group_reals(int g) { return pool_r + ip_senext_rglob + std::int64_t{kExtendedGroupReals} * (g - 1); }
char* group_name(int g) { return pool_c + ip_senext_title + std::int64_t{kExtendedGroupName} * (g - 1); }
std::int32_t* entry_ints(std::int64_t e) { return pool_i + ip_senext_idata + std::int64_t{kExtendedEntryInts} * e; }
double* entry_reals(std::int64_t e) { return pool_r + ip_senext_rdata + std::int64_t{kExtendedEntryReals} * e; }

[[noreturn]] void stop_with(const std::string& line) {
  if (progress_output_enabled()) clear_progress_line();
  console_and_report_line(line);
  stop_setup(1);
}

// The path of a group's file in the output folder.
std::string group_path(int g) {
  return output_path(trim_right(std::string_view(group_name(g), kExtendedGroupName)));
}

void open_group_file(int g, UnitPosition position) {
  const std::string path = group_path(g);
  std::string error;
  if (!open_unit(kExtendedUnit, path, UnitOptions{UnitStatus::unknown, UnitForm::formatted, position}, &error))
    result_file_io_error(kExtendedUnit, path, error);
}

void close_group_file() {
  const std::string path = unit_path(kExtendedUnit);
  if (!close_unit(kExtendedUnit)) result_file_io_error(kExtendedUnit, path, "close failed");
}

// Checks the sensor range of group g (command c): every ID from the first to
// the last must name an output sensor. Returns the number of IDs.
std::int64_t checked_range(int g, const GroupCommand& c) {
  const std::int64_t first = pool_i[c.ints + 1];
  const std::int64_t last = pool_i[c.ints + 2];
  if (last < first) input_error_value(kCodeOutputSensorExtended, g, 2, 2, kMessageInvalidSensorId, 1, pool_i[c.ints + 2]);
  // A range wider than the sensor count holds an ID without a sensor within
  // its first sensor_count + 1 IDs.
  for (std::int64_t s = first; s <= last; ++s) {
    if (sensor_u2i(static_cast<int>(s)) <= 0)
      input_error_value(kCodeOutputSensorExtended, g, 2, s == first ? 1 : 2, kMessageInvalidSensorId, 1,
                        static_cast<int>(s));
  }
  return last - first + 1;
}

// Calls a registered function; a call that does not give the n values is an
// error that ends the run.
void call_for_values(std::int32_t function, int argc, const double* args, int n, double* results, int group_id,
                     std::string_view which) {
  const PythonCallFn call = python_call_function();
  std::int32_t returned = 0;
  if (call != nullptr) call(function, argc, args, returned, results);
  if (call == nullptr || returned < n) {
    stop_with(" Error: the " + std::string(which) + " function of extended sensor group " + std::to_string(group_id) +
              " gave " + std::to_string(std::max(returned, 0)) + " of its " + std::to_string(n) + " values");
  }
}

// The n + 24 + m arguments of "update" for the sensor of entry e.
void update_arguments(std::int64_t e, int n, const double* curves, int m, double* args) {
  const std::int32_t k = entry_ints(e)[0];
  const std::int32_t* si = pool_i + ip_sensor_idata + std::int64_t{kSensorInts} * (k - 1);
  const double* sr = pool_r + ip_sensor_rdata + std::int64_t{kSensorReals} * (k - 1);
  std::copy_n(entry_reals(e), n, args);
  double* q = args + n;
  std::fill_n(q, kExtendedQuantities, 0.0);
  q[0] = run_clock.time;
  q[1] = run_clock.dt;
  q[2] = sr[38];
  q[3] = sr[48];
  q[5] = sr[8];
  int element = si[2], type = si[3], point = si[4];
  if (element >= 1 && is_solid_type(type) && element <= model_counts.element_type_counts[type - 1] && point >= 1 &&
      point <= kTypePoints[type - 1]) {
    q[4] = ip_damage(element, type, point);
    global_ip_stress(element, type, point, q + 6);
    global_ip_strain(element, type, point, q + 12);
  }
  std::copy_n(sr + 29, 3, q + 18);
  std::copy_n(sr + 23, 3, q + 21);
  std::copy_n(curves, m, q + kExtendedQuantities);
}

}  // namespace

void setup_sensor_extended() {
  const std::vector<GroupCommand> commands = stored_groups();
  const int groups = static_cast<int>(commands.size());
  sensor_counts.extended_groups = 0;
  sensor_counts.extended_entries = 0;
  if (groups == 0) return;

  // The records are sized from the counts: the groups, and the sensor IDs of
  // their ranges (each of which must name a sensor).
  std::int64_t entries = 0;
  for (int g = 1; g <= groups; ++g) entries += checked_range(g, commands[g - 1]);
  db_extend_long("ip_senext_iglob", 0, std::int64_t{kExtendedGroupInts} * groups, "i");
  db_extend_long("ip_senext_rglob", 0, std::int64_t{kExtendedGroupReals} * groups, "r");
  db_extend_long("ip_senext_title", 0, std::int64_t{kExtendedGroupName} * groups, "c");
  db_extend_long("ip_senext_idata", 0, std::int64_t{kExtendedEntryInts} * entries, "i");
  db_extend_long("ip_senext_rdata", 0, std::int64_t{kExtendedEntryReals} * entries, "r");

  std::int64_t entry = 0;
  double init_values[kExtendedArguments];
  for (int g = 1; g <= groups; ++g) {
    const GroupCommand& c = commands[g - 1];
    const std::int32_t group_id = pool_i[c.ints];
    const std::int32_t first = pool_i[c.ints + 1];
    const std::int32_t last = pool_i[c.ints + 2];
    const int n = c.names;

    // Curves: the non-zero IDs of the five fields, packed in field order.
    std::int32_t curves[kExtendedCurves] = {};
    int m = 0;
    for (int f = 0; f < kExtendedCurves; ++f) {
      const std::int32_t id = pool_i[c.ints + 3 + f];
      if (id == 0) continue;
      const std::int32_t index = curve_u2i(id, 0);
      if (index <= 0) input_error_value(kCodeOutputSensorExtended, g, 2, 4 + f, kMessageInvalidFunctionId, 1, id);
      curves[m++] = index;
    }
    // The values must fit the argument and result lists of the functions.
    if (n < 1) input_error(kCodeOutputSensorExtended, g, 3, 1, kMessageMissingInput, 1);
    if (n + kExtendedQuantities + m > kExtendedArguments)
      input_error(kCodeOutputSensorExtended, g, 3, 1, kMessageInvalidNumberOfColumns, 1);

    double interval = pool_r[c.reals];
    if (!std::isfinite(interval) || interval < 0.0)
      input_error(kCodeOutputSensorExtended, g, 2, 3, kMessageInvalidValue, 1);
    if (interval == 0.0) interval = run_settings.ascii_output_interval;

    // The module named by the title gives the two functions.
    std::string title;
    int titled = 0;
    copy_title(std::string_view(pool_c + c.chars, kTitleLength), title, titled);
    title = std::string(trim_blanks(title));
    if (title.empty()) title = "-no title-";
    const PythonRegisterFn register_function = python_register_function();
    std::int32_t init_function = 0, update_function = 0;
    if (register_function == nullptr || !register_function(title + ".init", init_function) ||
        !register_function(title + ".update", update_function))
      stop_with(" Error, couldn't find python module: " + title);

    // The file: title, "_", the ID left-adjusted, ".out".
    std::string id_field;
    put_i(id_field, group_id, 10);
    std::string name = title + "_" + std::string(trim_blanks(id_field)) + ".out";
    name.resize(kExtendedGroupName, ' ');
    std::copy(name.begin(), name.end(), group_name(g));
    open_group_file(g, UnitPosition::rewind);
    for (std::int32_t s = first; s <= last; ++s) {
      const int k = sensor_u2i(s);
      const std::string_view sensor_title(pool_c + ip_sensor_title + std::int64_t{kSensorTitle} * (k - 1), kSensorTitle);
      write_title_table_line(kExtendedUnit, title_with_id(sensor_title, s), s, false);
    }
    write_sensor_line(kExtendedUnit, "#");
    write_sensor_line(kExtendedUnit, "#. Time");
    write_sensor_line(kExtendedUnit, "#$ Sensor ID");
    for (int v = 0; v < n; ++v)
      write_sensor_line(kExtendedUnit,
                        "#! " + std::string(pool_c + c.chars + kTitleLength + std::int64_t{kNameLength} * v, kNameLength));

    // Every sensor of the range starts from the values of "init".
    call_for_values(init_function, 0, init_values, n, init_values, group_id, "init");
    for (std::int32_t s = first; s <= last; ++s, ++entry) {
      entry_ints(entry)[0] = sensor_u2i(s);
      std::copy_n(init_values, n, entry_reals(entry));
    }

    std::int32_t* gi = group_ints(g);
    gi[kFirstId - 1] = first;
    gi[kLastId - 1] = last;
    gi[kValueCount - 1] = n;
    gi[kCurveCount - 1] = m;
    gi[kUpdateFunction - 1] = update_function;
    std::copy_n(curves, m, gi + kFirstCurve - 1);
    gi[kGroupId - 1] = group_id;
    double* gr = group_reals(g);
    gr[kInterval - 1] = interval;
    gr[kSinceOutput - 1] = interval;
    write_sensor_line(kExtendedUnit, "#");
    close_group_file();
  }
  sensor_counts.extended_groups = groups;
  sensor_counts.extended_entries = entries;
}

void sensor_extended_step() {
  const int groups = sensor_counts.extended_groups;
  if (groups <= 0) return;
  const double t = run_clock.time;
  double args[kExtendedArguments];
  double results[kExtendedArguments];
  double curves[kExtendedCurves];
  std::string line;
  std::int64_t entry = 0;
  for (int g = 1; g <= groups; ++g) {
    const std::int32_t* gi = group_ints(g);
    double* gr = group_reals(g);
    const int n = gi[kValueCount - 1];
    const int m = gi[kCurveCount - 1];
    const double since = gr[kSinceOutput - 1] + run_clock.dt;
    bool due = since >= gr[kInterval - 1];
    gr[kSinceOutput - 1] = due ? since - gr[kInterval - 1] : since;
    due = due || t >= run_clock.t_end;
    if (due) open_group_file(g, UnitPosition::append);
    // A curve value that is not finite ends the run naming the command; the
    // sensor functions get 0 for it in this step.
    for (int j = 0; j < m; ++j)
      curves[j] = finite_curve_value(gi[kFirstCurve - 1 + j], t, kCodeOutputSensorExtended, 0.0);
    for (std::int32_t s = gi[kFirstId - 1]; s <= gi[kLastId - 1]; ++s, ++entry) {
      update_arguments(entry, n, curves, m, args);
      call_for_values(gi[kUpdateFunction - 1], n + kExtendedQuantities + m, args, n, results, gi[kGroupId - 1],
                      "update");
      double* values = entry_reals(entry);
      std::copy_n(results, n, values);
      if (!due) continue;
      line.clear();
      put_e(line, t, 13, 6);
      put_i(line, s, 10);
      for (int v = 0; v < n; ++v) put_e(line, values[v], 13, 5);
      write_sensor_line(kExtendedUnit, line);
    }
    if (due) close_group_file();
  }
}
