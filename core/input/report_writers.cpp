#include "core/input/report_writers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <span>

#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"

static_assert(std::endian::native == std::endian::little,
              "the side file holds its values in little-endian form");

std::int32_t echo_enabled = 1;
std::int32_t echo_suppressed = 0;

namespace {

std::int32_t identity_map(std::int32_t index) { return index; }

NodeIndexMap node_i2u_hook = identity_map;

// Lower bound of the fixed form: 1e-5 rounded to single precision.
constexpr double kFixedLow = 9.999999747378752e-6;

bool report_off() { return echo_enabled == 0; }
bool echo_off() { return echo_enabled == 0 || echo_suppressed == 1; }

// Label field, one column narrower when the value text begins with "-".
void append_label_for(std::string& line, std::string_view label, int w, std::string_view value_text) {
  append_label_field(line, label, !value_text.empty() && value_text.front() == '-' ? w - 1 : w);
}

// The label field alone, or an empty line when w is 0.
std::string label_only_line(std::string_view label, int w) {
  std::string line;
  if (w != 0) append_label_field(line, label, w);
  return line;
}

// A single-precision real in E12.4 form without its blanks.
std::string single_exponent_text(float x) {
  std::string t;
  put_e(t, static_cast<double>(x), 12, 4);
  return std::string(trim_blanks(t));
}

// One element of the selection first .. last (1-based), mapped when asked.
std::int32_t selected(const std::int32_t* array, int k, bool map) {
  const std::int32_t v = array[k - 1];
  return map ? node_i2u_hook(v) : v;
}

template <typename T>
void bnfo_write(std::int32_t kind, std::int32_t id, const T* values, int n) {
  if (report_off()) return;
  const std::size_t count = n > 0 && values != nullptr ? static_cast<std::size_t>(n) : 0;
  write_record(kBnfoUnit, {std::as_bytes(std::span(&kind, 1)), std::as_bytes(std::span(&id, 1)),
                           std::as_bytes(std::span(values, count))});
}

}  // namespace

void set_node_i2u_hook(NodeIndexMap map) { node_i2u_hook = map != nullptr ? map : identity_map; }

void reset_report_writers() {
  echo_enabled = 1;
  echo_suppressed = 0;
  node_i2u_hook = identity_map;
}

bool open_report_files(bool restart_run, std::string* error) {
  if (echo_enabled != 1) return true;
  // Files written from the start are replaced, so that no line or record of an
  // earlier run is left behind in them.
  UnitOptions info;
  info.status = restart_run ? UnitStatus::unknown : UnitStatus::replace;
  info.position = restart_run ? UnitPosition::append : UnitPosition::rewind;
  if (!open_unit(kReportUnit, output_path("quentar.info"), info, error)) return false;
  UnitOptions bnfo;
  bnfo.status = UnitStatus::replace;
  bnfo.form = UnitForm::unformatted;
  if (!open_unit(kBnfoUnit, output_path("quentar.bnfo"), bnfo, error)) return false;
  UnitOptions att;
  att.status = UnitStatus::replace;
  return open_unit(kAttUnit, output_path("quentar.att"), att, error);
}

// ------------------------------------------------------------ value texts

void append_label_field(std::string& out, std::string_view label, int w) {
  if (w > 0) put_a(out, label, w);
}

std::string report_int_text(std::int32_t value) {
  std::string t;
  put_i(t, value, 10);
  return std::string(trim_blanks(t));
}

std::string report_real_text(double x, int significant) {
  const double ax = std::fabs(x);
  std::string t;
  if ((ax > kFixedLow && ax < 10000.0) || x == 0) {
    int n = static_cast<int>(std::trunc(significant - std::log10(std::max(ax, 1e-5))));
    n = std::clamp(n, 1, 8);
    put_f(t, x, 12, n);
    // Trailing zeros go as long as the decimal point stands to their left.
    const auto dot = t.find('.');
    if (dot != std::string::npos) {
      while (t.size() > dot + 1 && t.back() == '0') t.pop_back();
    }
  } else {
    put_e(t, x, 12, 4, 0, 1);
  }
  return std::string(trim_blanks(t));
}

// ---------------------------------------------------------------- report

void echo_blank_line() {
  if (report_off()) return;
  write_line(kReportUnit, "");
}

void echo_int(std::string_view label, std::int32_t value, int w, int show_value) {
  if (echo_off()) return;
  if (show_value == 0) {
    write_line(kReportUnit, label_only_line(label, w));
    return;
  }
  const std::string text = report_int_text(value);
  std::string line;
  append_label_for(line, label, w, text);
  line += text;
  write_line(kReportUnit, line);
}

void echo_heading(std::string_view text) { echo_int(text, 0, static_cast<int>(text.size()), 0); }

std::string report_label(std::string_view text) {
  std::string label = "  ";
  label += text;
  if (label.size() < 30) label.resize(30, ' ');
  return label;
}

std::string fitted_report_label(std::string_view text, int length) {
  std::string label = "  ";
  label += text;
  label.resize(static_cast<std::size_t>(std::max(length, 0)), ' ');
  return label;
}

void echo_real(std::string_view label, double value, int w, int /*show_value*/) {
  if (echo_off()) return;
  const std::string text = report_real_text(value, 6);
  std::string line;
  append_label_for(line, label, w, text);
  line += text;
  write_line(kReportUnit, line);
}

void echo_text(std::string_view label, std::string_view text, int w) {
  if (echo_off()) return;
  const std::string_view value = trim_blanks(text.substr(0, 160));
  std::string line;
  append_label_field(line, label, w);
  line += value;
  write_line(kReportUnit, line);
  flush_unit(kReportUnit);
}

void echo_id_list(const std::int32_t* array, int first, int last, int mode) {
  if (report_off() || (mode != 0 && mode != 1) || array == nullptr || first < 1 || last < 1) return;
  const int step = last < first ? -1 : 1;
  std::string line;
  int on_line = 0;
  for (int k = first;; k += step) {
    put_i(line, selected(array, k, mode == 1), 10);
    if (++on_line == 8) {
      write_line(kReportUnit, line);
      line.clear();
      on_line = 0;
    }
    if (k == last) break;
  }
  if (on_line > 0) write_line(kReportUnit, line);
}

void echo_id_ranges(const std::int32_t* array, int first, int last, int map_nodes) {
  if (report_off() || array == nullptr || first < 1 || last < 1) return;
  const int step = last < first ? -1 : 1;
  const bool map = map_nodes != 0;
  std::string current;  // the line being built, without its two leading blanks
  auto flush_line = [&current]() {
    std::string line = "  ";
    put_left(line, current, 100);
    write_line(kReportUnit, line);
    current.clear();
  };
  auto add_entry = [&current](std::string_view entry) {
    if (!current.empty()) current += ", ";
    current += entry;
  };
  auto value_text = [](std::int32_t v) {
    std::string t;
    put_i(t, v, 8);
    return std::string(trim_blanks(t));
  };
  int k = first;
  while (true) {
    // The run of values, each one more than the one before, starting at k.
    const std::int32_t start = selected(array, k, map);
    std::int32_t end_value = start;
    int count = 1;
    int j = k;
    while (j != last) {
      const std::int32_t next = selected(array, j + step, map);
      if (static_cast<std::int64_t>(next) != static_cast<std::int64_t>(end_value) + 1) break;
      end_value = next;
      j += step;
      ++count;
    }
    if (current.size() > 70) flush_line();
    if (count == 1) {
      add_entry(value_text(start));
    } else if (count == 2) {
      add_entry(value_text(start));
      add_entry(value_text(end_value));
    } else {
      add_entry(value_text(start) + ".." + value_text(end_value));
    }
    if (j == last) break;
    k = j + step;
  }
  flush_line();
}

void echo_real_list(std::string_view label, const double* values, int w, int n) {
  if (report_off()) return;
  const int count = values == nullptr ? 0 : std::clamp(n, 0, 16);
  std::string work;
  for (int i = 0; i < count; ++i) put_e(work, values[i], 12, 4, 0, 1);
  std::string line;
  append_label_field(line, label, count > 0 && values[0] < 0 ? w - 1 : w);
  line += trim_blanks(work);
  write_line(kReportUnit, line);
}

void echo_real_unit(std::string_view label, double value, int w, int v, std::string_view unit_text) {
  if (echo_off()) return;
  std::string text = report_real_text(value, 3);
  text += ' ';
  put_left(text, unit_text, 11);
  std::string line;
  append_label_for(line, label, w, text);
  put_left(line, text, v);
  write_line(kReportUnit, line);
  flush_unit(kReportUnit);
}

void echo_single_real(std::string_view label, float value, int w, int v) {
  if (echo_off()) return;
  const std::string text = single_exponent_text(value);
  std::string line;
  append_label_for(line, label, w, text);
  put_left(line, text, v);
  write_line(kReportUnit, line);
  flush_unit(kReportUnit);
}

void echo_label(std::string_view label, int w) {
  if (echo_off()) return;
  write_line(kReportUnit, label_only_line(label, w));
  flush_unit(kReportUnit);
}

// -------------------------------------------------------------------- log

void att_blank_line() {
  if (report_off()) return;
  write_line(kAttUnit, "");
}

void att_int(std::string_view label, std::int32_t value, int w, int v) {
  if (report_off()) return;
  if (v <= 0) {
    write_line(kAttUnit, label_only_line(label, w));
    return;
  }
  const std::string text = report_int_text(value);
  std::string line;
  append_label_for(line, label, w, text);
  put_left(line, text, v);
  write_line(kAttUnit, line);
}

void att_real(std::string_view label, double value, int w, int v) {
  if (report_off()) return;
  std::string t;
  if ((value >= kFixedLow && value < 1.0) || value == 0) {
    put_f(t, value, 12, 8);
  } else {
    put_e(t, value, 12, 4, 0, 1);
  }
  const std::string_view text = trim_blanks(t);
  std::string line;
  append_label_for(line, label, w, text);
  put_left(line, text, v);
  write_line(kAttUnit, line);
}

void att_text(std::string_view label, std::string_view text, int w, int v) {
  if (report_off()) return;
  std::string line;
  append_label_field(line, label, w);
  put_a(line, adjust_left(text), std::max(v, 0));
  write_line(kAttUnit, line);
}

void att_single_real(std::string_view label, float value, int w, int v) {
  if (report_off()) return;
  const std::string text = single_exponent_text(value);
  std::string line;
  append_label_for(line, label, w, text);
  put_left(line, text, v);
  write_line(kAttUnit, line);
}

void att_label(std::string_view label, int w) {
  if (report_off()) return;
  write_line(kAttUnit, label_only_line(label, w));
}

// ------------------------------------------------------------- side file

void bnfo_write_ints(std::int32_t kind, std::int32_t id, const std::int32_t* values, int n) {
  bnfo_write(kind, id, values, n);
}

void bnfo_write_floats(std::int32_t kind, std::int32_t id, const float* values, int n) {
  bnfo_write(kind, id, values, n);
}

void bnfo_write_doubles(std::int32_t kind, std::int32_t id, const double* values, int n) {
  bnfo_write(kind, id, values, n);
}

// ---------------------------------------------------------------- helpers

std::string format_int_left(std::int32_t value) {
  std::string t;
  put_i(t, value, 10);
  return adjust_left(t);
}

void copy_title(std::string_view title, std::string& target, int& flag) {
  const std::size_t n = title.size();
  flag = 0;
  if (n == 0) return;
  if (target.size() < n) target.resize(n, ' ');
  std::string text;
  if (trim_blanks(title).empty()) {
    put_left(text, "-no title-", static_cast<int>(n));
  } else {
    text = adjust_left(title);
    flag = 1;
  }
  target.replace(0, n, text);
}
