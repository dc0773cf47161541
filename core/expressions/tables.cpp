#include "core/expressions/tables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/curves.h"
#include "core/expressions/evaluator.h"
#include "core/expressions/expression_state.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/mesh/model_counts.h"
#include "core/mesh/point_location.h"

namespace {

constexpr int kTableDefinitionInts = 4;  // ID, columns, third integer, separator
constexpr int kTableDefinitionChars = 161;
constexpr int kMultiplyDefinedTable = 214;
constexpr int kInvalidColumns = 215;
constexpr int kInvalidTableId = 216;
constexpr int kInvalidValue = 171;

// One *TABLE definition in the stored command data.
struct TableDefinition {
  std::int32_t id = 0;
  std::int32_t columns = 0;
  std::int32_t third = 0;
  std::int64_t first_real = 0;  // offset of its first real from the start of the command's reals
  std::int32_t rows = 0;
};

// Walks the definitions in order; `visit` returns false to stop.
template <class Visit>
void walk_definitions(const KeywordData& d, Visit visit) {
  std::int64_t pos = 0;
  for (std::int32_t m = 1; m <= d.records; ++m) {
    TableDefinition t;
    const std::int64_t at = std::int64_t{kTableDefinitionInts} * (m - 1);
    if (at + 2 < d.int_count) {
      t.id = pool_i[d.ints + at];
      t.columns = pool_i[d.ints + at + 1];
      t.third = pool_i[d.ints + at + 2];
    }
    t.first_real = pos;
    // Rows of eight reals up to the separator.
    while (pos < d.real_count && pool_r[d.reals + pos] != kCurveDataSeparator) {
      ++t.rows;
      pos += kTableMaxColumns;
    }
    ++pos;
    if (!visit(m, t)) return;
  }
}

// Input errors raised while an expression is evaluated: during the run under
// *FUNCTION without a location, before it at the location being read or set up.
[[noreturn]] void evaluation_error(int message, int value) {
  if (expression_run_state.model_phase == 0) {
    input_error_value(kCodeFunction, 0, 0, 0, message, 1, value);
  } else {
    input_error_value(-1, -1, -1, -1, message, 1, value);
  }
  end_run_after_input_error();
}

void check_cell(std::int32_t row, std::int32_t col, std::int32_t rows, std::int32_t columns) {
  if (row < 1 || row > rows) evaluation_error(kInvalidValue, row);
  if (col < 1 || col > std::min(columns, kTableMaxColumns)) evaluation_error(kInvalidValue, col);
}

}  // namespace

void echo_tables(int mode, std::int64_t& value_count) {
  const KeywordData d = keyword_data(kCodeTableCommand);
  if (mode == 1) {
    echo_heading("[ TABLES ]");
    echo_blank_line();
    value_count = 0;
    std::vector<TableDefinition> tables;
    walk_definitions(d, [&](std::int32_t, const TableDefinition& t) {
      tables.push_back(t);
      return true;
    });
    for (std::size_t i = 0; i < tables.size(); ++i) {
      const TableDefinition& t = tables[i];
      const std::int32_t m = static_cast<std::int32_t>(i + 1);
      if (t.columns < 1 || t.columns > kTableMaxColumns) {
        input_error_value(kCodeTableCommand, m, t.third + 1, 0, kInvalidColumns, 1, t.columns);
      }
      for (std::size_t j = i + 1; j < tables.size(); ++j) {
        if (tables[j].id == t.id) input_error_value(kCodeTableCommand, m, t.third + 1, 0, kMultiplyDefinedTable, 1, t.id);
      }
      std::int32_t* rec = pool_i + ip_table_idata + std::int64_t{kTableRecordInts} * (m - 1);
      rec[0] = t.id;
      rec[1] = t.columns;
      rec[2] = t.rows;
      rec[3] = static_cast<std::int32_t>(value_count + 1);
      rec[4] = t.third;
      value_count += std::int64_t{t.rows} * t.columns;
    }
    model_counts.table_count = static_cast<std::int32_t>(tables.size());
    return;
  }
  const std::string first_label = std::string("  Table data:") + std::string(17, ' ');
  const std::string next_label(30, ' ');
  value_count = 0;
  walk_definitions(d, [&](std::int32_t m, const TableDefinition& t) {
    const std::int32_t* rec = pool_i + ip_table_idata + std::int64_t{kTableRecordInts} * (m - 1);
    std::string title(160, ' ');
    int has_title = 0;
    const std::int64_t at = std::int64_t{kTableDefinitionChars} * (m - 1);
    if (at + 160 <= d.char_count) copy_title(std::string_view(pool_c + d.chars + at, 160), title, has_title);
    echo_int("  TABLE ID                    ", t.id, 30, 1);
    echo_text("  TITLE                       ", title, 30);
    std::int64_t out = ip_table_val + rec[3] - 1;
    for (std::int32_t r = 0; r < t.rows; ++r) {
      const double* row = pool_r + d.reals + t.first_real + std::int64_t{kTableMaxColumns} * r;
      std::copy(row, row + t.columns, pool_r + out);
      echo_real_list(r == 0 ? first_label : next_label, pool_r + out, 30, t.columns);
      out += t.columns;
      value_count += t.columns;
    }
    echo_blank_line();
    return true;
  });
}

void table_value(const double* args, double& result) {
  const std::int32_t id = round_to_id(args[0]);
  const std::int32_t row = round_to_id(args[1]);
  const std::int32_t col = round_to_id(args[2]);
  if (expression_run_state.model_phase != 0) {
    // Before the run: the stored command data, so that the command file and
    // set-up can read tables before the store exists.
    const KeywordData d = keyword_data(kCodeTableCommand);
    bool found = false;
    walk_definitions(d, [&](std::int32_t, const TableDefinition& t) {
      if (t.id != id) return true;
      check_cell(row, col, t.rows, t.columns);
      result = pool_r[d.reals + t.first_real + std::int64_t{row - 1} * kTableMaxColumns + (col - 1)];
      found = true;
      return false;
    });
    if (!found) evaluation_error(kInvalidTableId, id);
    return;
  }
  for (std::int32_t m = 1; m <= model_counts.table_count; ++m) {
    const std::int32_t* rec = pool_i + ip_table_idata + std::int64_t{kTableRecordInts} * (m - 1);
    if (rec[0] != id) continue;
    check_cell(row, col, rec[2], rec[1]);
    result = pool_r[ip_table_val + rec[3] - 1 + std::int64_t{row - 1} * rec[1] + (col - 1)];
    return;
  }
  evaluation_error(kInvalidTableId, id);
}

double fuser_value(std::int32_t mode, const double* args) {
  if (mode == 1) return args[0];
  if (mode != 2) return 0.0;
  double velocity[3] = {};
  node_velocity_by_id(round_to_id(args[0]), velocity);
  return args[1] * args[2] * velocity[0];
}
