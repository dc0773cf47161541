#include "core/expressions/parameter_report.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/parameter_table.h"
#include "core/input/attention.h"
#include "core/input/keyword_store.h"
#include "core/input/report_writers.h"

namespace {

constexpr std::string_view kHeading = "[ COMMAND FILE PARAMETERS ]";
constexpr std::string_view kColumnHeader = "  PARAMETER                   VALUE       DESCRIPTION";
constexpr std::string_view kSeedDescription = "seed to random number generator";
constexpr std::string_view kUnreferencedHeading = "List of unreferenced command file parameters:";
constexpr int kNameField = 29;
constexpr int kUnreferencedFlag = 22;
// 1e-5 rounded to single precision.
constexpr double kFixedLow = 9.999999747378752e-06;

// A line of exactly this text through the label-alone writers.
void echo_line(std::string_view text) { echo_int(text, 0, static_cast<int>(text.size()), 0); }
void att_line(std::string_view text) { att_int(text, 0, static_cast<int>(text.size()), 0); }

void write_row(const std::string& row) {
  if (echo_enabled == 1 && unit_is_open(kReportUnit)) write_line(kReportUnit, row);
}

std::string fit(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::int32_t file_tree(std::int64_t entry) {
  const SlotExtent extent = named_slot_extent("ip_file_tree", "i", 1);
  if (entry < 1 || entry > std::max(extent.filled, extent.length)) return 0;
  return pool_i[ip_file_tree + entry - 1];
}

std::string file_label(std::int32_t f) {
  if (f == 0) return "  Intrinsic:";
  std::string label = "  " + std::string(trim_right(input_file_name(f)));
  if (f >= 2) {
    label += " included from " + std::string(trim_right(input_file_name(file_tree(2 * std::int64_t{f} - 1))));
    label += " at line " + std::to_string(file_tree(2 * std::int64_t{f}));
  }
  return label;
}

bool integer_valued(double v) {
  if (!(v < 10000.0) || !(v > -2147483647.0)) return false;
  const double nearest = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
  return v == static_cast<double>(static_cast<float>(nearest));
}

class Report {
 public:
  void run();

 private:
  void print(std::int32_t j);

  bool attention_written_ = false;
};

void Report::print(std::int32_t j) {
  const std::int32_t m = std::min(parameter_size(j), kParameterValues);
  if (m <= 0) return;
  const std::string name = parameter_name_text(j);
  bool integers = true;
  for (std::int32_t i = 1; i <= m; ++i) integers = integers && integer_valued(parameter_value_slot(j, i));
  const std::int32_t rows = std::max(parameter_rows(j), 1);
  const std::int32_t columns = std::max(m / rows, 1);
  const std::string description = get_parameter_description(j);
  const bool has_description = !trim_blanks(description).empty();

  for (std::int32_t i = 1; i <= m; ++i) {
    const double v = parameter_value_slot(j, i);
    const std::string value = integers ? format_int_13(static_cast<std::int32_t>(v >= 0 ? std::trunc(v + 0.5)
                                                                                        : std::trunc(v - 0.5)))
                                       : format_real_13(v);
    const std::int32_t row = (i - 1) / columns + 1;
    const std::int32_t column = i - (row - 1) * columns;
    std::string label = "  " + name;
    if (j != 1 && m > 1) {
      label += rows > 1 ? "(" + std::to_string(row) + "," + std::to_string(column) + ")"
                        : "(" + std::to_string(column) + ")";
    }
    std::string line = fit(label, kNameField) + value;
    if (j == 1) {
      line += kSeedDescription;
    } else if (i == 1 && has_description) {
      line += description;
    }
    write_row(line);

    if (parameter_used(j) == 0) {
      if (!attention_written_) att_line(kUnreferencedHeading);
      attention_written_ = true;
      const std::string listed = ("  " + name).substr(0, kNameField);
      att_line(" " + listed);
      raise_warning_flag(kUnreferencedFlag);
    }
  }
}

void Report::run() {
  if (parameter_count == 0) return;
  echo_line(kHeading);
  echo_blank_line();
  std::int32_t highest_file = INT32_MIN, highest_scope = INT32_MIN;
  for (std::int32_t j = 1; j <= parameter_count; ++j) {
    highest_file = std::max(highest_file, parameter_file(j));
    highest_scope = std::max(highest_scope, parameter_scope(j));
  }
  if (highest_file >= 0) {
    for (std::int32_t f = 0; f <= highest_file; ++f) {
      std::int32_t file_scope = INT32_MIN;
      for (std::int32_t j = 1; j <= parameter_count; ++j) {
        if (parameter_file(j) == f) file_scope = std::max(file_scope, parameter_scope(j));
      }
      if (file_scope == INT32_MIN) continue;
      const std::string label(trim_right(file_label(f)));
      const std::int32_t globals_pass = std::max(file_scope, 1);
      for (std::int32_t s = 1; s <= std::max(highest_scope, 1); ++s) {
        bool any = false;
        for (std::int32_t j = 1; j <= parameter_count; ++j) {
          if (parameter_file(j) != f) continue;
          const std::int32_t scope = parameter_scope(j);
          if (scope != s && !(scope == 0 && s == globals_pass)) continue;
          if (!any) {
            echo_line(label);
            echo_line(kColumnHeader);
          }
          any = true;
          print(j);
        }
        if (any) echo_blank_line();
      }
    }
  }
  if (attention_written_) att_blank_line();
}

}  // namespace

std::string format_int_13(std::int32_t n) {
  std::string digits = std::to_string(n < 0 ? -std::int64_t{n} : std::int64_t{n});
  return fit((n < 0 ? "-" : " ") + digits, 13);
}

std::string format_real_13(double x) {
  const double a = std::fabs(x);
  std::string field;  // columns 2 to 13
  if ((a > kFixedLow && a < 100000.0) || x == 0.0) {
    const int decimals = std::clamp(static_cast<int>(7.0 - std::log10(std::max(a, 1e-5))), 1, 8);
    put_f(field, a, 12, decimals);
    // Trailing zeros go, but one zero stays after the decimal point.
    while (!field.empty() && (field.back() == ' ' || field.back() == '0')) {
      if (field.back() == '0' && field.size() >= 2 && field[field.size() - 2] == '.') break;
      field.pop_back();
    }
  } else if (!std::isfinite(a)) {
    put_e(field, a, 12, 4);
  } else {
    // The 0.dddd mantissa of a/10 (columns 2 to 12), then its first digit
    // moved before the point: a itself with one digit before the point and
    // three after it.
    std::string e;
    put_e(e, a / 10.0, 11, 4);
    e.resize(11, ' ');
    e[1] = e[3];
    for (int i = 3; i <= 9; ++i) e[i] = e[i + 1];
    e[10] = ' ';
    field = e;
  }
  field = std::string(trim_blanks(field));
  return fit((x < 0 ? "-" : " ") + field, 13);
}

void echo_parameters() { Report().run(); }
