/*
 * Writes two kinds of user-defined results: rows of curve values against time or another curve,
 * and collections of function values at nodes, elements or parts. Set-up passes twice over the
 * stored commands: the first pass counts, the arrays are then extended, and the second fills the
 * records and opens the files that stay open. During the run the writers read these records back
 * from the shared pools. For nodes and elements they first place the point's quantities in
 * expression_variables, where the function finds them. Unit numbers follow from command order, so
 * set-up, writing and reopening must agree on that order.
 */
#include "core/output/user_outputs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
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
#include "core/mesh/element_exports.h"
#include "core/mesh/element_types.h"
#include "core/mesh/faces.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"
#include "core/output/column_headers.h"
#include "core/output/damage_list.h"
#include "core/output/history_output.h"
#include "core/output/result_files.h"
#include "core/output/result_output_state.h"
#include "core/records/entity_selection.h"
#include "core/records/setup_records.h"

namespace {

constexpr int kOutputUserCode = kCodeOutputUser;  // *OUTPUT_USER
constexpr int kCollectionCode = kCodeOutputUserCollection;
constexpr int kCollectionInts = 11;                      // stored integers per collection
constexpr int kCollectionTitleLength = 80;
constexpr int kStemLength = 80;
constexpr int kLabelLength = 40;

// Entries of the expression variables that a data point sets.
constexpr int kVarElement = 101;  // element index, type, point: 101 .. 103
constexpr int kVarCurrent = 152;  // "x", "y", "z"
constexpr int kVarVelocity = 155; // "vx", "vy", "vz"
constexpr int kVarNormalVelocity = 158;
constexpr int kVarNormal = 159;   // "xnorm", "ynorm", "znorm"
constexpr int kVarInitial = 176;  // "X", "Y", "Z"
constexpr int kVarEint = 190;
constexpr int kVarStress = 191;   // "sigxx" .. "sigzx"

// The write is done while the arguments are evaluated; this function sees its result and reports a
// failure with the unit and path.
void stop_on_io_error(int unit, const std::string& path, bool ok, std::string_view what) {
  if (!ok) result_file_io_error(unit, path, what);
}

void open_or_stop(int unit, const std::string& path, const UnitOptions& options) {
  require_finite_rows(unit, unit);
  std::string error;
  if (!open_unit(unit, path, options, &error)) result_file_io_error(unit, path, error);
}

std::string trimmed(std::string_view text) { return std::string(trim_blanks(text)); }

// The integer written in `width` columns, then left-adjusted and trimmed.
std::string left_adjusted_int(std::int64_t value, int width) {
  std::string field;
  put_i(field, value, width);
  return trimmed(field);
}


// ------------------------------------------------------------ curve histories

// One stored "*OUTPUT_USER" command: positions of its integers and texts.
struct UserCommand {
  // Both are absolute positions in pool_i and pool_c, not offsets within the command.
  std::int64_t ints = 0;   // output ID, abscissa ID and quantity, then (ID, quantity) per column
  std::int64_t chars = 0;  // stem, abscissa label, column labels
  std::int32_t columns = 0;
};

// The stored commands in order; each ends with the record separator.
std::vector<UserCommand> stored_user_commands() {
  const KeywordData d = keyword_data(kOutputUserCode);
  std::vector<UserCommand> commands;
  std::int64_t i = 0;
  std::int64_t c = 0;
  // Commands vary in length, so the start of one is known only after walking through those before
  // it; the integers and the characters advance side by side.
  for (std::int32_t k = 1; k <= d.records && i < d.int_count; ++k) {
    std::int64_t end = i;
    while (end < d.int_count && pool_i[d.ints + end] != kRecordSeparatorInt) ++end;
    UserCommand command;
    command.ints = d.ints + i;
    command.chars = d.chars + c;
    // Three leading integers, then two per column: 7 integers before the separator give (7 - 3) /
    // 2 = 2 columns. A record shorter than three integers is clamped to 0 columns, which set-up
    // reports.
    command.columns = static_cast<std::int32_t>(std::max<std::int64_t>(0, (end - i - 3) / 2));
    commands.push_back(command);
    i = end + 1;
    // The text part is the stem, one abscissa label, one label per column and one more character.
    // Two columns take 80 + 40 * 3 + 1 = 201 characters.
    c += kStemLength + kLabelLength * (1 + std::int64_t{command.columns}) + 1;
  }
  return commands;
}

// The view points into pool_c and keeps its padding blanks, so callers trim it into a string of
// their own.
std::string_view stored_text(std::int64_t at, int length) {
  return {pool_c + at, static_cast<std::size_t>(length)};
}

}  // namespace

// Pass 1 only checks for columns and counts records; pass 2 resolves the curves, opens the files
// and fills the records. Both passes must count alike, because the array is sized from the first:
// a command takes one record for its abscissa and one per column.
void setup_output_user(int pass, std::int32_t& record_count) {
  const std::vector<UserCommand> commands = stored_user_commands();
  record_count = 0;
  // The record array is sized from the count of pass 1, so its position is taken in pass 2 alone.
  std::int32_t* records = pass == 2 ? pool_i + ip_output_idat : nullptr;
  for (std::size_t n = 0; n < commands.size(); ++n) {
    const UserCommand& cmd = commands[n];
    const int c = static_cast<int>(n) + 1;
    // A command without a column would leave its file without values.
    if (cmd.columns < 1) input_error(kOutputUserCode, c, 3, 1, kMessageMissingInput, 1);
    if (pass != 2) {
      record_count += 1 + cmd.columns;
      continue;
    }
    const std::int32_t output_id = pool_i[cmd.ints];
    const std::int32_t abscissa_id = pool_i[cmd.ints + 1];
    std::int32_t abscissa_code = pool_i[cmd.ints + 2];
    std::int32_t abscissa_index = 0;
    // Abscissa ID 0 stands for time. Its index stays 0, which the row writer tests to put the time
    // itself in the first column.
    if (abscissa_id == 0) {
      abscissa_code = kLabelTime;
    } else {
      abscissa_index = curve_u2i(abscissa_id, 0);
      if (abscissa_index <= 0) input_error(kOutputUserCode, c, 1, 3, kMessageInvalidCurveId, 1);
    }
    const std::string path = output_folder() + trimmed(stored_text(cmd.chars, kStemLength)) + "_" +
                             left_adjusted_int(output_id, 8) + ".out";
    // Commands count from 1 here, so the first one uses the unit after kUserOutputFirstUnit; the
    // units of the collections follow those of all commands.
    const int unit = kUserOutputFirstUnit + c;
    open_or_stop(unit, path, UnitOptions{UnitStatus::unknown});
    // The path is kept at a fixed length, cut or padded with blanks, so that the file can be
    // opened again by command number.
    std::string name = path.substr(0, kCurveHistoryNameLength);
    name.resize(kCurveHistoryNameLength, ' ');
    std::copy(name.begin(), name.end(), pool_c + ip_output_cdat + std::int64_t{kCurveHistoryNameLength} * (c - 1));
    if (abscissa_id == 0) {
      write_column_header(unit, "#.Time*", abscissa_code);
    } else {
      write_user_column_header(unit, "#.{" + trimmed(stored_text(cmd.chars + kStemLength, kLabelLength)) + "*",
                               abscissa_code);
    }
    // The abscissa record comes first and the column records follow in input order; the row writer
    // relies on this order.
    std::int32_t* rec = records + std::int64_t{kCurveHistoryRecordLength} * record_count;
    std::fill_n(rec, kCurveHistoryRecordLength, 0);
    rec[0] = c;
    rec[1] = abscissa_index;
    ++record_count;
    for (int k = 1; k <= cmd.columns; ++k) {
      // Label 0 behind the stem belongs to the abscissa, so column k starts at 80 + 40 * k: 120
      // for the first column.
      const std::string label =
          trimmed(stored_text(cmd.chars + kStemLength + std::int64_t{kLabelLength} * k, kLabelLength));
      // Behind the three leading integers, column k has its curve ID at 2k + 1 and its quantity at
      // 2k + 2, so 3 and 4 for the first column.
      write_column_header(unit, "#!" + label + "*", pool_i[cmd.ints + 2 * k + 2]);
      const std::int32_t index = curve_u2i(pool_i[cmd.ints + 2 * k + 1], 0);
      if (index <= 0) input_error(kOutputUserCode, c, k + 1, 2, kMessageInvalidCurveId, 1);
      rec = records + std::int64_t{kCurveHistoryRecordLength} * record_count;
      std::fill_n(rec, kCurveHistoryRecordLength, 0);
      rec[0] = c;
      rec[1] = index;
      ++record_count;
    }
  }
  // Only the last record of each command keeps its command number.
  if (pass == 2)
    for (std::int32_t r = 0; r + 1 < record_count; ++r) {
      // Going forward matters, since the next record still has its number when it is compared.
      // Commands with two columns and one column turn 1 1 1 2 2 into 0 0 1 0 2, and the nonzero
      // entry then marks the end of a row.
      std::int32_t* rec = records + std::int64_t{kCurveHistoryRecordLength} * r;
      if (rec[kCurveHistoryRecordLength] == rec[0]) rec[0] = 0;
    }
}

// Rebuilds the rows from the flat record list: the first record of a row is the abscissa, the next
// ones are columns, up to the record that carries the command number.
void write_curve_histories() {
  // The number of records is not stored; it follows from the distance between the start of this
  // array and that of the next slot.
  const std::int32_t records = static_cast<std::int32_t>(
      (pool_slots[POOL_I][named_slot::ip_output_idat + 1].first - pool_slots[POOL_I][named_slot::ip_output_idat].first) /
      kCurveHistoryRecordLength);
  if (records <= 0) return;
  const double t = run_clock.time;
  const std::int32_t* rec = pool_i + ip_output_idat;
  std::string line;
  std::int32_t r = 0;
  while (r < records) {
    line.clear();
    const std::int32_t abscissa = rec[std::int64_t{kCurveHistoryRecordLength} * r + 1];
    put_e(line, abscissa == 0 ? t : load_curve(abscissa, t), 13, 5);
    std::int32_t command = rec[std::int64_t{kCurveHistoryRecordLength} * r];
    // With command entries 0 0 1 0 2, the first row takes records 0 to 2 and goes to command 1,
    // and the second takes records 3 and 4 and goes to command 2.
    while (command == 0 && r + 1 < records) {
      ++r;
      const std::int32_t* column = rec + std::int64_t{kCurveHistoryRecordLength} * r;
      put_e(line, load_curve(column[1], t), 13, 5);
      command = column[0];
    }
    ++r;
    // The number is still 0 only if the list ended without a closing record, and then there is no
    // unit to write to.
    if (command <= 0) break;
    const int unit = kUserOutputFirstUnit + command;
    // The row is dropped when its file is not open, and the other commands go on.
    if (!unit_is_open(unit)) continue;
    // The flush after each row hands it on at once instead of leaving it in a buffer.
    stop_on_io_error(unit, unit_path(unit), write_line(unit, line) && flush_unit(unit), "the row cannot be written");
  }
}

// ------------------------------------------------------------ user collections

namespace {

std::int32_t* collection_record(int k) {
  return pool_i + ip_output_uc_idata + std::int64_t{kCollectionRecordInts} * (k - 1);
}

std::string collection_name(int k) {
  return trimmed(stored_text(ip_output_uc_cdata + std::int64_t{kCollectionNameLength} * (k - 1), kCollectionNameLength));
}

// The units of the collections start behind those of the curve histories: with two commands,
// collection 1 gets kUserOutputFirstUnit + 3.
int collection_unit(int k) { return kUserOutputFirstUnit + setup_records::count(kOutputUserCode) + k; }

// Only corner nodes decide, so further nodes of an element need no flag. A node number below 1
// makes the element fail before the flags are read.
bool all_corners_flagged(int e, int type, const std::int32_t* flags) {
  int nodes[kMaxElementNodes];
  element_nodes_(&e, &type, nodes);
  for (int k = 0; k < kTypeCorners[type - 1]; ++k)
    if (nodes[k] < 1 || flags[nodes[k] - 1] == 0) return false;
  return true;
}

const char* data_point_name(int point_type) {
  switch (point_type) {
    case 0: return "Nodes";
    case 4: return "Elements";
    case 6: return "Parts";
    // The null result tells the caller to leave the line out of the report.
    default: return nullptr;
  }
}

// The value of one element data point: the function at each integration
// point with that point's quantities, volume-weighted.
double element_point_value(int user_id, std::int32_t function, bool extensive, double t) {
  int e = 0;
  int type = 0;
  // The point list holds user IDs for elements, so the index and type are looked up at each
  // evaluation. An ID that leads to no solid element gives 0.
  element_u2i(user_id, e, type);
  if (e <= 0 || !is_solid_type(type)) return 0.0;
  // The function reads its inputs from this shared array, so the entries must be set before
  // load_curve is called. Velocity, initial centroid and centroid hold for the whole element; the
  // entries set in the loop change from point to point.
  double* v = expression_variables;
  element_mean_velocity(e, type, v + kVarVelocity);
  element_initial_centroid(e, type, v + kVarInitial);
  element_centroid(e, type, v + kVarCurrent);
  double eint[kMaxElementPoints];
  get_element_eint(e, type, eint);
  const int points = std::clamp(model_counts.points_per_element[type - 1], 1, kMaxElementPoints);
  double sum = 0.0;
  double volume = 0.0;
  for (int k = 1; k <= points; ++k) {
    v[kVarElement] = e;
    v[kVarElement + 1] = type;
    v[kVarElement + 2] = k;
    const double vk = ip_volume_(&e, &type, &k);
    // The energy of the point is divided by its volume to give a density; a point without volume
    // gets 0 instead of a division by zero.
    v[kVarEint] = vk != 0.0 ? eint[k - 1] / vk : 0.0;
    global_ip_stress(e, type, k, v + kVarStress);
    sum += load_curve(function, t) * vk;
    volume += vk;
  }
  // No later evaluation reads this element's point.
  v[kVarElement] = v[kVarElement + 1] = v[kVarElement + 2] = 0.0;
  // Volumes 1 and 3 with function values 10 and 20 give a sum of 70: the extensive result is 70,
  // the mean is 70 / 4 = 17.5.
  if (extensive) return sum;
  return volume != 0.0 ? sum / volume : 0.0;
}

// n is the internal node number, unlike the user ID that the element version takes.
double node_point_value(int n, std::int32_t function, double t) {
  double* v = expression_variables;
  const double* x = pool_r + ip_node_coord + 3 * std::int64_t{n - 1};
  const double* x0 = pool_r + ip_node_ini_coord + 3 * std::int64_t{n - 1};
  const double* vel = pool_r + ip_node_velo + 3 * std::int64_t{n - 1};
  // The normals are read only if their array is long enough for all nodes. Otherwise the normal
  // and the normal velocity are 0.
  const bool normals = pool_slots[POOL_R][named_slot::ip_node_norm + 1].first -
                           pool_slots[POOL_R][named_slot::ip_node_norm].first >=
                       3 * std::int64_t{model_counts.node_count};
  double normal[3] = {0.0, 0.0, 0.0};
  if (normals)
    for (int j = 0; j < 3; ++j) normal[j] = pool_r[ip_node_norm + 3 * std::int64_t{n - 1} + j];
  for (int j = 0; j < 3; ++j) {
    v[kVarCurrent + j] = x[j];
    v[kVarVelocity + j] = vel[j];
    v[kVarNormal + j] = normal[j];
    v[kVarInitial + j] = x0[j];
  }
  v[kVarNormalVelocity] = vel[0] * normal[0] + vel[1] * normal[1] + vel[2] * normal[2];
  return load_curve(function, t);
}

// Schedule 0 follows the global output clock, 1 the ASCII output clock, and other values the
// restart dump clock.
bool collection_due(std::int32_t schedule) {
  const RunClock& c = run_clock;
  if (schedule == 0) return c.global_output_clock >= c.global_output_interval;
  if (schedule == 1) return c.ascii_output_clock >= c.ascii_output_interval;
  return restart_dump_due(c.dump_clock);
}

}  // namespace

// Both passes walk through the same selections. Pass 1 yields the total number of points for the
// allocation; pass 2 writes the list, the records, the file headers and the report.
void setup_user_collections(int pass, std::int32_t& point_count) {
  const int collections = setup_records::count(kCollectionCode);
  point_count = 0;
  if (collections <= 0) return;
  if (pass == 1) {
    echo_label("[ OUTPUT USER COLLECTION ]", 26);
    echo_blank_line();
  }
  const int nodes = std::max(model_counts.node_count, 0);
  // One entry more than there are nodes keeps the array nonempty in a model without nodes.
  std::vector<std::int32_t> flags(static_cast<std::size_t>(nodes) + 1, 0);
  std::vector<std::int32_t> parts(static_cast<std::size_t>(std::max(model_counts.part_count, 0)) + 1, 0);
  for (int k = 1; k <= collections; ++k) {
    auto field = [&](int j) { return setup_records::int_at(kCollectionCode, kCollectionInts, k, j); };
    const std::int32_t id = field(1);
    const std::int32_t schedule = field(2);
    const std::int32_t file_mode = field(3);
    int entity_type = field(4);
    int entity_id = field(5);
    const std::int32_t point_type = field(6);
    const std::int32_t function_id = field(7);
    const std::int32_t extensive = field(8);
    // A function ID that names nothing would be evaluated at every output.
    const std::int32_t function = curve_u2i(function_id, 0);
    if (function <= 0) input_error_value(kCollectionCode, k, 3, 4, kMessageInvalidFunctionId, 1, function_id);
    // The point list is shared by all collections, and each owns a 1-based range of it.
    // Collections of 3 and 2 points get 1 to 3 and 4 to 5; an empty one has its last point one
    // below its first, so loops over it do nothing.
    const std::int32_t first = point_count + 1;
    std::int32_t* list = pass == 2 ? pool_i + ip_output_uc_list : nullptr;
    auto add = [&](std::int32_t entry) {
      // In pass 1 there is no list yet and the entry is only counted.
      if (list != nullptr) list[point_count] = entry;
      ++point_count;
    };
    std::fill(flags.begin(), flags.end(), 0);
    // The selection call below takes entity_type and entity_id as variables of its caller, so the
    // report uses this copy and reads the type afresh from the input.
    const int reported_entity_id = entity_id;
    if (point_type != 6) mark_entity_nodes(flags.data(), entity_type, entity_id, kCollectionCode);
    if (point_type == 0) {
      for (int n = 1; n <= nodes; ++n)
        if (flags[n - 1] != 0) add(n);
    } else if (point_type == 4) {
      // An element belongs to the selection when its corners are all marked. Its user ID is
      // stored, whereas nodes are stored by internal number, and the writers convert accordingly.
      for (int type = 1; type <= kSolidTypeCount; ++type)
        for (int e = 1; e <= model_counts.element_type_counts[type - 1]; ++e)
          if (all_corners_flagged(e, type, flags.data())) add(element_i2u_(&e, &type));
    } else if (point_type == 6) {
      int count = 0;
      int set_id = entity_id;
      part_set_members(parts.data(), count, set_id, kCollectionCode, static_cast<int>(parts.size()));
      for (int p = 0; p < count; ++p) add(parts[p]);
    }
    if (pass != 2) continue;
    std::int32_t* rec = collection_record(k);
    std::fill_n(rec, kCollectionRecordInts, 0);
    rec[collection_int::id - 1] = id;
    rec[collection_int::schedule - 1] = schedule;
    rec[collection_int::file_mode - 1] = file_mode;
    rec[collection_int::point_type - 1] = point_type;
    rec[collection_int::function_index - 1] = function;
    rec[collection_int::extensive - 1] = extensive;
    rec[collection_int::first_point - 1] = first;
    rec[collection_int::last_point - 1] = point_count;
    const std::string title = trimmed(setup_records::text_at(kCollectionCode, kCollectionTitleLength, k));
    std::string name = output_folder() + title + "_" + left_adjusted_int(id, 10);
    // Mode 1 keeps one file open for the run, with a row per output and a column per point. Mode 0
    // opens no file here, as it gets a new one per output.
    if (file_mode == 1) {
      name += ".out";
      const int unit = collection_unit(k);
      open_or_stop(unit, name, UnitOptions{UnitStatus::unknown});
      stop_on_io_error(unit, name, write_line(unit, "#.t"), "the header cannot be written");
      for (std::int32_t p = first; p <= point_count; ++p) {
        const std::int32_t entry = list[p - 1];
        std::string line = point_type == 0 ? "#!node " : point_type == 4 ? "#!element " : "#!part ";
        // Node entries are internal numbers and are converted for the heading; the other entries
        // are written as stored.
        line += left_adjusted_int(point_type == 0 ? node_i2u(entry) : entry, 8);
        line.resize(std::max<std::size_t>(line.size(), 20), ' ');
        stop_on_io_error(unit, name, write_line(unit, line), "the header cannot be written");
      }
    }
    // The name keeps the first 160 characters.
    name.resize(kCollectionNameLength, ' ');
    // For mode 1 the stored name is the full path used for reopening; for mode 0 it is the stem to
    // which the frame number is added.
    std::copy(name.begin(), name.end(), pool_c + ip_output_uc_cdata + std::int64_t{kCollectionNameLength} * (k - 1));

    std::string shown_title;
    int has_title = 0;
    copy_title(setup_records::text_at(kCollectionCode, kCollectionTitleLength, k), shown_title, has_title);
    char type_name[81];
    std::fill_n(type_name, 81, ' ');
    entity_type_name(field(4), type_name);
    echo_int(report_label("COMMAND ID"), id, 30, 1);
    echo_text(report_label("TITLE"), shown_title, 30);
    echo_text(report_label("Entity type"), trimmed(std::string_view(type_name, 80)), 30);
    echo_int(report_label("Entity ID"), reported_entity_id == -100 ? 0 : reported_entity_id, 30, 1);
    if (const char* kind = data_point_name(point_type)) echo_text(report_label("Data point type"), kind, 30);
    echo_int(report_label("Number of data points"), point_count - first + 1, 30, 1);
    echo_int(report_label("Function ID"), function_id, 30, 1);
    echo_int(report_label("Extensive flag"), extensive, 30, 1);
    echo_blank_line();
  }
}

// For each collection that is due, the values of all its points are computed first and stored in
// the pool, then written out.
void write_user_collections() {
  const int collections = setup_records::count(kCollectionCode);
  if (collections <= 0 ||
      pool_slots[POOL_I][named_slot::ip_output_uc_idata + 1].first - pool_slots[POOL_I][named_slot::ip_output_uc_idata].first <
          std::int64_t{kCollectionRecordInts} * collections)
    return;
  const double t = run_clock.time;
  std::string line;
  for (int k = 1; k <= collections; ++k) {
    std::int32_t* rec = collection_record(k);
    if (!collection_due(rec[collection_int::schedule - 1])) continue;
    // The output at a collection's last output time is that output again
    // (a continued run repeats the output of its dump's time): it keeps its
    // frame number, so the frames go on as if the run had never stopped.
    double& last_time = pool_r[ip_output_uc_rdata + std::int64_t{kCollectionRecordReals} * (k - 1) +
                               collection_real::last_output_time - 1];
    // The test for count 0 lets the first output get frame 1 whatever last_time holds. If frame 3
    // was written at t = 0.2, a second output at 0.2 stays frame 3, while one at 0.3 becomes frame
    // 4.
    if (rec[collection_int::output_count - 1] == 0 || last_time != t) ++rec[collection_int::output_count - 1];
    last_time = t;
    const std::int32_t count = rec[collection_int::output_count - 1];
    const std::int32_t mode = rec[collection_int::file_mode - 1];
    const std::int32_t type = rec[collection_int::point_type - 1];
    const std::int32_t function = rec[collection_int::function_index - 1];
    const std::int32_t first = rec[collection_int::first_point - 1];
    const std::int32_t last = rec[collection_int::last_point - 1];
    const int unit = collection_unit(k);
    std::string path;
    if (mode == 0) {
      // Frame numbers have four digits up to 9999 and grow beyond.
      std::string frame;
      if (count <= 9999)
        put_i(frame, count, 4, 4);
      else
        frame = std::to_string(count);
      path = collection_name(k) + "_" + frame + ".txt";
      open_or_stop(unit, path, UnitOptions{UnitStatus::unknown});
      line = "# Time = ";
      put_e(line, t, 13, 6);
      stop_on_io_error(unit, path, write_line(unit, "#") && write_line(unit, line) && write_line(unit, "#"),
                       "the snapshot cannot be written");
    }
    const std::int32_t* list = pool_i + ip_output_uc_list;
    double* values = pool_r + ip_output_uc_val;
    for (std::int32_t p = first; p <= last; ++p) {
      const std::int32_t entry = list[p - 1];
      double value = 0.0;
      // Without a valid function the value stays 0.
      if (function > 0) {
        if (type == 0) value = node_point_value(entry, function, t);
        else if (type == 4) value = element_point_value(entry, function, rec[collection_int::extensive - 1] != 0, t);
        else value = load_curve(function, t);
      }
      values[p - 1] = value;
    }
    if (mode == 0) {
      if (type == 0) stop_on_io_error(unit, path, write_line(unit, "#  Node ID        Value"), "the snapshot cannot be written");
      if (type == 4) stop_on_io_error(unit, path, write_line(unit, "# Element ID        Value"), "the snapshot cannot be written");
      for (std::int32_t p = first; p <= last; ++p) {
        line.clear();
        // Nodes go back to user IDs here; elements and parts are already stored in the form to be
        // printed.
        put_i(line, type == 0 ? node_i2u(list[p - 1]) : list[p - 1], type == 4 ? 12 : 10);
        put_e(line, values[p - 1], 13, 5);
        stop_on_io_error(unit, path, write_line(unit, line), "the snapshot cannot be written");
      }
      stop_on_io_error(unit, path, close_unit(unit), "the snapshot cannot be closed");
    } else if (mode == 1 && unit_is_open(unit)) {
      line.clear();
      put_e(line, t, 13, 6);
      for (std::int32_t p = first; p <= last; ++p) put_e(line, values[p - 1], 13, 5);
      stop_on_io_error(unit, unit_path(unit), write_line(unit, line) && flush_unit(unit), "the row cannot be written");
    }
  }
}

// Allocation and passes must keep this order: pass 1 gives the sizes, the arrays are extended, and
// pass 2 writes into them. Each pass takes its pool positions anew, after the extension before it.
void setup_user_outputs() {
  const int commands = setup_records::count(kOutputUserCode);
  if (commands > 0) {
    db_extend_long("ip_output_cdat", 0, std::int64_t{kCurveHistoryNameLength} * commands, "c");
    std::int32_t records = 0;
    setup_output_user(1, records);
    db_extend_long("ip_output_idat", 0, std::int64_t{kCurveHistoryRecordLength} * records, "i");
    db_extend_long("ip_output_rdat", 0, std::int64_t{kCurveHistoryRecordLength} * records, "r");
    setup_output_user(2, records);
  }
  const int collections = setup_records::count(kCollectionCode);
  if (collections > 0) {
    db_extend_long("ip_output_uc_idata", 0, std::int64_t{kCollectionRecordInts} * collections, "i");
    db_extend_long("ip_output_uc_cdata", 0, std::int64_t{kCollectionNameLength} * collections, "c");
    db_extend_long("ip_output_uc_rdata", 0, std::int64_t{kCollectionRecordReals} * collections, "r");
    std::int32_t points = 0;
    setup_user_collections(1, points);
    // At least one entry is requested, even if the selections turn out empty.
    db_extend_long("ip_output_uc_list", 0, std::max(points, 1), "i");
    db_extend_long("ip_output_uc_val", 0, std::max(points, 1), "r");
    setup_user_collections(2, points);
  }
}

// Takes the names from the pools, so set-up must have filled them, and opens the existing files at
// their end so that new rows follow the old ones.
void reopen_user_output_files() {
  const UnitOptions reopen{UnitStatus::old_file, UnitForm::formatted, UnitPosition::append};
  const int commands = setup_records::count(kOutputUserCode);
  // Names are read only if the array is long enough for all commands.
  if (pool_slots[POOL_C][named_slot::ip_output_cdat + 1].first - pool_slots[POOL_C][named_slot::ip_output_cdat].first >=
      std::int64_t{kCurveHistoryNameLength} * commands)
    for (int c = 1; c <= commands; ++c)
      open_or_stop(kUserOutputFirstUnit + c,
                   trimmed(stored_text(ip_output_cdat + std::int64_t{kCurveHistoryNameLength} * (c - 1),
                                       kCurveHistoryNameLength)),
                   reopen);
  const int collections = setup_records::count(kCollectionCode);
  if (pool_slots[POOL_I][named_slot::ip_output_uc_idata + 1].first -
          pool_slots[POOL_I][named_slot::ip_output_uc_idata].first <
      std::int64_t{kCollectionRecordInts} * collections)
    return;
  for (int k = 1; k <= collections; ++k)
    if (collection_record(k)[collection_int::file_mode - 1] == 1) open_or_stop(collection_unit(k), collection_name(k), reopen);
}

// The curve histories are written whenever the history output calls its hook, while the
// collections check their own schedules inside the result output hook.
void install_user_output_hooks() {
  history_output_hooks.write_user_outputs = write_curve_histories;
  result_output_hooks.write_user_collections = write_user_collections;
  result_output_hooks.write_damage_list = write_damage_list;
}
