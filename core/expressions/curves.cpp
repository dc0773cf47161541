#include "core/expressions/curves.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/fixed_format.h"
#include "core/database/run_paths.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/functions.h"
#include "core/input/keyword_codes.h"
#include "core/input/keyword_store.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "core/input/units.h"
#include "core/mesh/id_lookup.h"
#include "core/mesh/model_counts.h"

CurveStoreState curve_store;

namespace {

constexpr int kGeneratedIdBlock = 100000;
constexpr std::int64_t kFunctionRealsReserved = 200000;

// Messages of the catalogue raised here.
constexpr int kInvalidCurveId = 10;
constexpr int kMultiplyDefinedId = 23;
constexpr int kCurveNotAFunction = 24;
constexpr int kNotEnoughMemory = 48;
constexpr int kTooFewPoints = 100;
constexpr int kInvalidFunctionId = 143;

// The integer that ends each variable-length record in the keyword store.
constexpr std::int32_t kRecordEnd = -14378;

void default_column_header(int unit, std::string_view text, std::int32_t) {
  const std::size_t star = text.find('*');
  write_line(unit, trim_right(text.substr(0, star)));
}

ColumnHeaderWriter column_header_writer = default_column_header;

// Sets the array to exactly n entries, all cleared (blank characters).
void size_array(std::string_view name, std::string_view letter, std::int64_t n) {
  const SlotExtent e = named_slot_extent(name, letter, 1);
  if (e.length != n) db_extend_long(name, 1, n - e.length, letter);
  const SlotExtent now = named_slot_extent(name, letter, 1);
  switch (letter[0]) {
    case 'i': std::fill(pool_i + now.first, pool_i + now.first + n, 0); break;
    case 'r': std::fill(pool_r + now.first, pool_r + now.first + n, 0.0); break;
    default: std::fill(pool_c + now.first, pool_c + now.first + n, ' '); break;
  }
}

std::int32_t stored_int(const KeywordData& d, std::int64_t i) { return i < d.int_count ? pool_i[d.ints + i] : 0; }

// Title of curve definition m (80 characters).
std::string curve_title(const KeywordData& d, std::int32_t m) {
  const std::int64_t at = std::int64_t{kCurveDefinitionChars} * (m - 1);
  if (at + 80 > d.char_count) return std::string(80, ' ');
  return std::string(pool_c + d.chars + at, 80);
}

// Ordinal of record k among its kind and the command that defined it.
void record_origin(std::int32_t k, int& command, std::int32_t& ordinal) {
  if (k <= curve_store.curve_count) {
    command = kCodeCurveCommand;
    ordinal = k;
  } else {
    command = kCodeFunction;
    ordinal = k - curve_store.curve_count;
  }
}

// ip_lc_u2i from the IDs of the curve and function records: one index per
// ID, or the IDs ascending followed by their indices (curve_record_of_id).
void fill_curve_id_map() {
  const std::int32_t n = curve_store.curve_count + curve_store.function_count;
  if (curve_ids_direct()) {
    for (std::int32_t k = 1; k <= n; ++k) pool_i[ip_lc_u2i + curve_record(k)[curve_int::id] - 1] = k;
    return;
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> by_id;
  by_id.reserve(static_cast<std::size_t>(n));
  for (std::int32_t k = 1; k <= n; ++k) by_id.emplace_back(curve_record(k)[curve_int::id], k);
  std::sort(by_id.begin(), by_id.end());
  for (std::int32_t j = 0; j < n; ++j) {
    pool_i[ip_lc_u2i + j] = by_id[static_cast<std::size_t>(j)].first;
    pool_i[ip_lc_u2i + n + j] = by_id[static_cast<std::size_t>(j)].second;
  }
}

void check_duplicate_ids() {
  // Every pair i < j with one ID is an error of the later record j; the
  // first pair in that order is reported.
  const std::int32_t n = curve_store.curve_count + curve_store.function_count;
  std::unordered_map<std::int32_t, std::int32_t> first_of;
  std::int32_t best_i = 0, best_j = 0;
  for (std::int32_t j = 1; j <= n; ++j) {
    const std::int32_t id = curve_record(j)[curve_int::id];
    const auto [it, inserted] = first_of.emplace(id, j);
    if (inserted) continue;
    if (best_i == 0 || it->second < best_i) {
      best_i = it->second;
      best_j = j;
    }
  }
  if (best_j == 0) return;
  int command = 0;
  std::int32_t ordinal = 0;
  record_origin(best_j, command, ordinal);
  input_error(command, ordinal, 1, 1, kMultiplyDefinedId, 1);
}

// *OUTPUT_USER: each stored command is the output ID, the abscissa curve
// (0: time) and its quantity, then a (curve, quantity) pair per column and
// the separator. Every listed curve or function gets user_output 1; an ID
// without a record is left to the output set-up, which reports it.
void mark_user_outputs() {
  const KeywordData d = keyword_data(kCodeOutputUser);
  std::int64_t i = 0;
  for (std::int32_t c = 1; c <= d.records && i < d.int_count; ++c) {
    std::int64_t end = i;
    while (end < d.int_count && pool_i[d.ints + end] != kRecordEnd) ++end;
    auto mark = [&](std::int32_t id) {
      const std::int32_t k = curve_record_of_id(id);
      if (k > 0) curve_record(k)[curve_int::user_output] = 1;
    };
    if (i + 1 < end) mark(pool_i[d.ints + i + 1]);
    for (std::int64_t p = i + 3; p < end; p += 2) mark(pool_i[d.ints + p]);
    i = end + 1;
  }
}

// Curve points, walking the flat list of reals: per curve its two scale
// factors, its (x, y) pairs and the separator.
void build_curve_points(const KeywordData& d) {
  const std::int32_t curves = curve_store.curve_count;
  std::int64_t pos = 0;
  std::int64_t pairs = 0;
  std::int32_t m = 0;
  reserve_curve_pairs(d.real_count / 2 + 1);
  auto real = [&](std::int64_t i) { return pool_r[d.reals + i]; };
  while (pos < d.real_count && m < curves) {
    ++m;
    double sx = real(pos);
    double sy = pos + 1 < d.real_count ? real(pos + 1) : 0.0;
    pos += 2;
    if (sx == 0.0) sx = 1.0;
    if (sy == 0.0) sy = 1.0;
    std::int32_t* rec = curve_record(m);
    rec[curve_int::first_point] = static_cast<std::int32_t>(pairs + 1);
    double x_prev = kCurveDataSeparator;
    std::int32_t in_curve = 0;
    while (pos < d.real_count && real(pos) != kCurveDataSeparator) {
      const double x = real(pos);
      if (pos + 1 >= d.real_count || real(pos + 1) == kCurveDataSeparator) {
        ++pos;  // an abscissa without its ordinate is no pair
        break;
      }
      const double y = real(pos + 1);
      pos += 2;
      ++in_curve;
      if (sx * x_prev >= sx * x) input_error(kCodeCurveCommand, m, in_curve + 1, 1, kCurveNotAFunction, 1);
      x_prev = x;
      double* xy = curve_pair(++pairs);
      xy[0] = sx * x;
      xy[1] = sy * y;
    }
    ++pos;  // the separator
    curve_record(m)[curve_int::last_point] = static_cast<std::int32_t>(pairs);
    // The line after the curve's last pair.
    if (in_curve < 2) input_error(kCodeCurveCommand, m, in_curve + 1, 0, kTooFewPoints, 1);
  }
  // A definition without a block of points has none.
  if (m < curves) input_error(kCodeCurveCommand, m + 1, 1, 0, kTooFewPoints, 1);
  curve_store.pairs_used = pairs;
}

void curve_report_and_files(const KeywordData& d) {
  bool heading = false;
  for (std::int32_t m = 1; m <= curve_store.curve_count; ++m) {
    const std::int32_t* rec = curve_record(m);
    const std::int32_t id = rec[curve_int::id];
    if (!curve_id_visible(id)) continue;
    if (!heading) {
      echo_heading("[ CURVES ]");
      echo_blank_line();
      heading = true;
    }
    std::string title(80, ' ');
    int has_title = 0;
    const std::string raw = curve_title(d, m);
    copy_title(raw, title, has_title);
    echo_int("  CURVE ID                    ", id, 30, 1);
    echo_text("  TITLE                       ", title, 30);
    echo_text("  Abscissa units              ", quantity_name(rec[curve_int::abscissa_quantity]), 30);
    echo_text("  Ordinate units              ", quantity_name(rec[curve_int::ordinate_quantity]), 30);
    echo_int("  Number of data pairs        ", rec[curve_int::last_point] - rec[curve_int::first_point] + 1, 30, 1);
    echo_blank_line();

    if (rec[curve_int::user_output] != 0 || echo_enabled != 1) continue;
    const std::string path = output_path(numbered_file_name("curve_000000.out", id));
    if (!open_unit(kCurveFileUnit, path, UnitOptions{UnitStatus::replace})) continue;
    write_curve_column_header(kCurveFileUnit, "#.x*", rec[curve_int::abscissa_quantity]);
    const std::string ordinate =
        has_title != 0 ? "#!" + std::string(trim_right(raw)) + "*" : std::string("#!Curve value*");
    write_curve_column_header(kCurveFileUnit, ordinate, rec[curve_int::ordinate_quantity]);
    for (std::int32_t p = rec[curve_int::first_point]; p <= rec[curve_int::last_point]; ++p) {
      const double* xy = curve_pair(p);
      write_line(kCurveFileUnit, curve_file_line(xy[0], xy[1]));
    }
    close_unit(kCurveFileUnit);
  }
}

}  // namespace

// ------------------------------------------------------------ state

void reset_curve_store() {
  curve_store = CurveStoreState{};
  column_header_writer = default_column_header;
  function_cache_records = 0;
}

bool curve_id_visible(std::int32_t id) {
  const std::int64_t base = curve_store.generated_id_base;
  return !(id > base && id <= base + kGeneratedIdBlock);
}

KeywordData keyword_data(int code) {
  KeywordData d;
  const SlotExtent i = named_slot_extent("ip_ikey", "i", code);
  const SlotExtent r = named_slot_extent("ip_rkey", "r", code);
  const SlotExtent c = named_slot_extent("ip_ckey", "c", code);
  d.ints = i.first;
  d.int_count = std::max<std::int64_t>(i.filled, 0);
  d.reals = r.first;
  d.real_count = std::max<std::int64_t>(r.filled, 0);
  d.chars = c.first;
  d.char_count = std::max<std::int64_t>(c.filled, 0);
  d.records = keyword_record_counts[code];
  return d;
}

// ------------------------------------------------------------ set-up

bool curve_ids_direct() {
  return direct_id_table(curve_store.largest_id, std::int64_t{curve_store.curve_count} + curve_store.function_count);
}

std::int32_t curve_record_of_id(std::int32_t id) {
  if (id < 1 || id > curve_store.largest_id) return 0;
  if (curve_ids_direct()) return pool_i[ip_lc_u2i + id - 1];
  const std::int64_t n = std::int64_t{curve_store.curve_count} + curve_store.function_count;
  const std::int64_t at = sorted_id_position(pool_i + ip_lc_u2i, n, id);
  return at == 0 ? 0 : pool_i[ip_lc_u2i + n + at - 1];
}

std::int64_t size_curve_tables() {
  const KeywordData curves = keyword_data(kCodeCurveCommand);
  const KeywordData functions = keyword_data(kCodeFunction);
  curve_store.curve_count = curves.records;
  curve_store.function_count = functions.records;
  std::int32_t largest = 0;
  for (std::int32_t m = 1; m <= curves.records; ++m) {
    largest = std::max(largest, stored_int(curves, std::int64_t{kCurveDefinitionInts} * (m - 1)));
  }
  for (std::int32_t m = 1; m <= functions.records; ++m) {
    largest = std::max(largest, stored_int(functions, std::int64_t{kFunctionDefinitionInts} * (m - 1)));
  }
  curve_store.largest_id = largest;
  std::int64_t data = 0;
  std::int32_t block = 1;
  for (std::int64_t i = 0; i < curves.real_count; ++i) {
    const double v = pool_r[curves.reals + i];
    if (v == kCurveDataSeparator) {
      ++block;
    } else if (block <= curves.records) {
      ++data;
    }
  }
  return data + kFunctionRealsReserved * functions.records;
}

void allocate_curve_tables(std::int64_t reals_needed) {
  const std::int64_t c = curve_store.curve_count;
  const std::int64_t f = curve_store.function_count;
  size_array("ip_lc_idat", "i", kCurveRecordInts * (f + 2 * c));
  size_array("ip_lc_rdat", "r", kCurveRecordReals * (f + 2 * c));
  size_array("ip_lc_u2i", "i", curve_ids_direct() ? curve_store.largest_id : 2 * (c + f));
  size_array("ip_lc_expression", "c", kCurveExpressionLength * (c + f));
  // The curve points and their companions; the tabulated functions make the
  // array grow as they need it instead of holding 200,000 reals each.
  const std::int64_t curve_reals = std::max<std::int64_t>(reals_needed - kFunctionRealsReserved * f, 0);
  size_array("ip_lc_val", "r", 2 * curve_reals + 2);
  curve_store.pairs_used = 0;
}

void reserve_curve_pairs(std::int64_t last_pair) {
  const SlotExtent e = named_slot_extent("ip_lc_val", "r", 1);
  const std::int64_t want = 2 * last_pair;
  if (want > INT32_MAX) input_error(kCodeFunction, 0, 0, 0, kNotEnoughMemory, 1);
  if (e.length >= want) return;
  // Grow in steps so that a run of appends does not move the pool each time.
  const std::int64_t step = std::max<std::int64_t>(want - e.length, 200000);
  db_extend_long("ip_lc_val", 1, step, "r");
}

void echo_curves_and_functions() {
  const KeywordData curves = keyword_data(kCodeCurveCommand);
  const KeywordData functions = keyword_data(kCodeFunction);
  const std::int32_t c = curve_store.curve_count;
  const std::int32_t f = curve_store.function_count;

  for (std::int32_t m = 1; m <= c; ++m) {
    const std::int64_t at = std::int64_t{kCurveDefinitionInts} * (m - 1);
    const std::int32_t id = stored_int(curves, at);
    std::int32_t* rec = curve_record(m);
    rec[curve_int::id] = id;
    rec[curve_int::kind] = kCurveTabulated;
    rec[curve_int::abscissa_quantity] = stored_int(curves, at + 1);
    rec[curve_int::ordinate_quantity] = stored_int(curves, at + 2);
    if (id < 1) input_error(kCodeCurveCommand, m, 1, 1, kInvalidCurveId, 1);
  }
  for (std::int32_t m = 1; m <= f; ++m) {
    const std::int32_t k = c + m;
    const std::int32_t id = stored_int(functions, std::int64_t{kFunctionDefinitionInts} * (m - 1));
    curve_record(k)[curve_int::id] = id;
    const std::int64_t text = functions.chars + std::int64_t{kFunctionDefinitionChars} * (m - 1) + 80;
    if (text + kCurveExpressionLength <= functions.chars + functions.char_count) {
      std::memcpy(pool_c + ip_lc_expression + std::int64_t{kCurveExpressionLength} * (k - 1), pool_c + text,
                  kCurveExpressionLength);
    }
    if (id < 1) input_error(kCodeFunction, m, 1, 1, kInvalidFunctionId, 1);
  }
  fill_curve_id_map();
  mark_user_outputs();
  check_duplicate_ids();
  build_curve_points(curves);
  curve_report_and_files(curves);
  echo_functions();
}

void build_curve_integrals() {
  const std::int32_t c = curve_store.curve_count;
  const std::int32_t f = curve_store.function_count;
  if (c + f == 0) return;
  std::int64_t next = curve_record(c + f)[curve_int::last_point] + std::int64_t{1};
  next = std::max<std::int64_t>(next, curve_store.pairs_used + 1);
  std::int64_t curve_pairs = 0;
  for (std::int32_t k = 1; k <= c; ++k) {
    curve_pairs += std::max(curve_record(k)[curve_int::last_point] - curve_record(k)[curve_int::first_point] + 1, 0);
  }
  reserve_curve_pairs(next + curve_pairs);
  for (std::int32_t k = 1; k <= c; ++k) {
    const std::int32_t first = curve_record(k)[curve_int::first_point];
    const std::int32_t last = curve_record(k)[curve_int::last_point];
    std::int32_t* companion = curve_record(c + f + k);
    companion[curve_int::kind] = kCurveTabulated;
    companion[curve_int::first_point] = static_cast<std::int32_t>(next);
    double integral = 0.0;
    for (std::int32_t p = first; p <= last; ++p) {
      const double* xy = curve_pair(p);
      if (p > first) {
        const double* prev = curve_pair(p - 1);
        integral += (xy[0] - prev[0]) * 0.5 * (prev[1] + xy[1]);
      }
      double* out = curve_pair(next++);
      out[0] = xy[0];
      out[1] = integral;
    }
    curve_record(c + f + k)[curve_int::last_point] = static_cast<std::int32_t>(next - 1);
  }
  curve_store.pairs_used = next - 1;
  curve_store.companion_count = c;
  curve_store.record_count = 2 * c + f;
}

void setup_curves_and_functions() {
  curve_store.curve_count = keyword_record_counts[kCodeCurveCommand];
  curve_store.function_count = keyword_record_counts[kCodeFunction];
  model_counts.curve_count = curve_store.curve_count;
  model_counts.function_count = curve_store.function_count;
  if (curve_store.curve_count + curve_store.function_count == 0) return;
  const std::int64_t reals = size_curve_tables();
  allocate_curve_tables(reals);
  // Functions look each other up while they are classified.
  curve_store.record_count = curve_store.curve_count + curve_store.function_count;
  function_cache_records = curve_store.record_count;
  echo_curves_and_functions();
  build_curve_integrals();
  // Only the pairs in use stay allocated.
  const SlotExtent e = named_slot_extent("ip_lc_val", "r", 1);
  const std::int64_t used = 2 * curve_store.pairs_used;
  if (e.length > used + 2) db_extend_long("ip_lc_val", 1, used + 2 - e.length, "r");
}

// ------------------------------------------------------------ files

void set_column_header_writer(ColumnHeaderWriter writer) {
  column_header_writer = writer != nullptr ? writer : default_column_header;
}

void write_curve_column_header(int unit, std::string_view text, std::int32_t quantity) {
  column_header_writer(unit, text, quantity);
}

std::string numbered_file_name(std::string_view name_template, std::int32_t id) {
  std::string name(name_template);
  const std::size_t zeros = name.rfind("000000");
  if (zeros == std::string::npos) return name;
  const std::string digits = std::to_string(id);
  const std::int64_t end = static_cast<std::int64_t>(zeros) + 6;  // one past the last zero
  const std::int64_t start = std::max<std::int64_t>(end - static_cast<std::int64_t>(digits.size()), 0);
  const std::size_t skip = static_cast<std::size_t>(start - (end - static_cast<std::int64_t>(digits.size())));
  name.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), digits.substr(skip));
  return name;
}

std::string curve_file_line(double x, double y) {
  std::string line;
  put_es(line, x, 15, 6);
  put_es(line, y, 15, 6);
  return line;
}
