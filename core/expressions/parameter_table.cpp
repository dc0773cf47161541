#include "core/expressions/parameter_table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>

#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/expressions/expression_errors.h"
#include "core/input/keyword_store.h"

std::int32_t parameter_count = 0;

namespace {

// Length of a one-slot array of the pools (0 when it was never created).
std::int64_t array_length(std::string_view name, std::string_view letter) {
  return named_slot_extent(name, letter, 1).length;
}

// Lengthens an array to at least `length` entries.
void ensure_length(std::string_view name, std::string_view letter, std::int64_t length) {
  const std::int64_t have = array_length(name, letter);
  if (have < length) db_extend_long(name, 1, length - have, letter);
}

bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

void register_parameter_table() {
  ensure_length("ip_parm_name", "i", std::int64_t{kParameterNameLength} * kMaxParameters);
  ensure_length("ip_parm_value", "r", std::int64_t{kParameterValues} * kMaxParameters);
  ensure_length("ip_parm_size", "i", kMaxParameters);
  ensure_length("ip_parm_nrow", "i", kMaxParameters);
  ensure_length("ip_parm_unit", "i", 2 * kMaxParameters);
  ensure_length("ip_parm_scope", "i", kMaxParameters);
  ensure_length("ip_parm_file", "i", kMaxParameters);
  ensure_length("ip_parm_used", "i", kMaxParameters);
  parameter_count = 0;
  define_parameter("seed", 1.0);
  parameter_size(1) = 1;
  parameter_rows(1) = 1;
}

ParameterName make_parameter_name(std::string_view name) {
  ParameterName out{};
  const std::size_t n = std::min<std::size_t>(name.size(), kParameterNameLength);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(name[i]);
  return out;
}

std::string parameter_name_text(std::int32_t k) {
  std::string out;
  const std::int32_t* name = pool_i + ip_parm_name + std::int64_t{kParameterNameLength} * (k - 1);
  for (int i = 0; i < kParameterNameLength && name[i] != 0; ++i) out += static_cast<char>(name[i]);
  return out;
}

double& parameter_value_slot(std::int32_t k, std::int32_t e) {
  return pool_r[ip_parm_value + std::int64_t{kParameterValues} * (k - 1) + (e - 1)];
}
std::int32_t& parameter_size(std::int32_t k) { return pool_i[ip_parm_size + k - 1]; }
std::int32_t& parameter_rows(std::int32_t k) { return pool_i[ip_parm_nrow + k - 1]; }
std::int32_t& parameter_unit_kind_of(std::int32_t k) { return pool_i[ip_parm_unit + 2 * std::int64_t{k - 1}]; }
std::int32_t& parameter_unit_system_of(std::int32_t k) {
  return pool_i[ip_parm_unit + 2 * std::int64_t{k - 1} + 1];
}
std::int32_t& parameter_scope(std::int32_t k) { return pool_i[ip_parm_scope + k - 1]; }
std::int32_t& parameter_file(std::int32_t k) { return pool_i[ip_parm_file + k - 1]; }
std::int32_t& parameter_used(std::int32_t k) { return pool_i[ip_parm_used + k - 1]; }

bool parameter_name_equals(std::int32_t k, const ParameterName& name) {
  const std::int32_t* stored = pool_i + ip_parm_name + std::int64_t{kParameterNameLength} * (k - 1);
  return std::equal(name.begin(), name.end(), stored);
}

void mark_parameter_used(std::int32_t k) {
  // Worker threads evaluating functions mark parameters too; the flag only
  // ever goes from 0 to 1, so relaxed atomic access is enough.
  std::atomic_ref<std::int32_t> used(parameter_used(k));
  if (used.load(std::memory_order_relaxed) != 1) used.store(1, std::memory_order_relaxed);
}

std::int32_t create_parameter(const ParameterName& name, std::int32_t scope) {
  if (parameter_count >= kMaxParameters || parameter_count >= array_length("ip_parm_size", "i")) {
    // A full table: writing on would overwrite the arrays behind it.
    expression_console_error({"Error: Too many command file parameters (at most " + std::to_string(kMaxParameters) +
                                  ")" + expression_error_location(),
                              "       Parameter  " + std::string(name.begin(), std::find(name.begin(), name.end(), 0))});
  }
  parameter_count += 1;
  const std::int32_t k = parameter_count;
  std::copy(name.begin(), name.end(), pool_i + ip_parm_name + std::int64_t{kParameterNameLength} * (k - 1));
  parameter_used(k) = 0;
  parameter_scope(k) = scope;
  return k;
}

std::int32_t find_parameter_in_scope(const ParameterName& name, std::int32_t scope) {
  for (std::int32_t k = 1; k <= parameter_count; ++k) {
    if (parameter_scope(k) == scope && parameter_name_equals(k, name)) return k;
  }
  return 0;
}

std::int32_t resolve_parameter(const ParameterName& name, std::int32_t scope) {
  std::int32_t s = scope;
  // The parent chain ends at scope 0; the bound guards against a damaged
  // parent table that loops.
  for (int guard = 0; guard <= kScopeTableSize + 1; ++guard) {
    if (const std::int32_t k = find_parameter_in_scope(name, s); k != 0) return k;
    if (s <= 0) return 0;
    s = s <= kScopeTableSize ? keyword_store.scope_parent[s] : 0;
  }
  return 0;
}

void define_parameter(std::string_view name_text, double value) {
  const std::string_view text = name_text.substr(0, std::min<std::size_t>(name_text.size(), kParameterNameLength));
  std::size_t a = 0;
  while (a < text.size() && (text[a] == '%' || text[a] == ' ')) ++a;
  std::size_t b = a;
  while (b < text.size() && text[b] != ' ') ++b;
  const ParameterName name = make_parameter_name(text.substr(a, b - a));
  for (std::int32_t k = 1; k <= parameter_count; ++k) {
    if (parameter_name_equals(k, name)) {
      parameter_value_slot(k, 1) = value;
      return;
    }
  }
  // A new entry keeps the scope the table holds there (0 for an entry never
  // used before: a global parameter).
  const std::int32_t kept_scope =
      parameter_count < array_length("ip_parm_scope", "i") ? pool_i[ip_parm_scope + parameter_count] : 0;
  const std::int32_t k = create_parameter(name, kept_scope);
  parameter_value_slot(k, 1) = value;
}

double parameter_value(std::string_view text, std::int32_t& pos, std::int32_t expr_start, std::int32_t text_end,
                       double& value_out, std::int32_t mode) {
  const std::int32_t entry_pos = pos;
  const std::int32_t last_column = std::min<std::int32_t>(text_end, static_cast<std::int32_t>(text.size()));
  auto column_text = [&](std::int32_t from, std::int32_t to) {
    from = std::max(from, 1);
    to = std::min(to, static_cast<std::int32_t>(text.size()));
    return to >= from ? std::string(text.substr(from - 1, to - from + 1)) : std::string();
  };

  std::int32_t c = pos + 1;
  std::string name;
  while (c <= last_column && is_name_character(text[c - 1])) {
    if (name.size() == kParameterNameLength) {
      expression_console_error({"Error: Invalid parameter in expression",
                                "       Expression " + column_text(expr_start, text_end)});
    }
    name += text[c - 1];
    ++c;
  }
  if (!name.empty()) {
    pos = c - 1;
  } else if (pos > text_end) {
    pos -= 1;
  }

  const ParameterName key = make_parameter_name(name);
  for (std::int32_t k = 1; k <= parameter_count; ++k) {
    if (parameter_scope(k) <= 0 && parameter_name_equals(k, key)) {
      mark_parameter_used(k);
      value_out = parameter_value_slot(k, 1);
      return value_out;
    }
  }
  const std::string shown = column_text(entry_pos, entry_pos + static_cast<std::int32_t>(name.size()));
  if (mode == 1) {
    expression_console_error({"Error: Undefined parameter in expression",
                              "       Expression " + column_text(expr_start, text_end), "       Parameter  " + shown});
  }
  if (mode == 2) expression_console_error({"Error: Undefined parameter", "       Parameter  " + shown});
  value_out = 0.0;
  return value_out;
}

double clock_seconds(double& value_out) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  value_out = static_cast<double>(static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
  return value_out;
}

void replace_zero_seed() {
  const std::string text = "%seed               ";
  std::int32_t pos = 1;
  double seed = 0.0;
  parameter_value(text, pos, 1, 20, seed, 2);
  if (seed == 0.0) {
    double now = 0.0;
    define_parameter(text, clock_seconds(now));
  }
}

std::string get_parameter_description(std::int32_t k) {
  const std::int64_t start = std::int64_t{kParameterDescriptionLength} * (k - 1);
  if (k < 1 || start + kParameterDescriptionLength > array_length("ip_parameter_name", "c")) {
    return std::string(kParameterDescriptionLength, ' ');
  }
  return std::string(pool_c + ip_parameter_name + start, kParameterDescriptionLength);
}

void store_parameter_description(std::int32_t k, std::string_view line, std::int32_t first, std::int32_t last) {
  const std::int32_t from = std::max(first + 1, 1);
  const std::int32_t to = std::min<std::int32_t>(last - 1, static_cast<std::int32_t>(line.size()));
  if (k < 1 || to < from) return;
  // The description record holds 80 characters; the array grows when a
  // parameter beyond its registered room gets one.
  const std::int64_t start = std::int64_t{kParameterDescriptionLength} * (k - 1);
  ensure_length("ip_parameter_name", "c", start + kParameterDescriptionLength);
  const std::int32_t n = std::min(to - from + 1, kParameterDescriptionLength);
  std::copy_n(line.data() + from - 1, n, pool_c + ip_parameter_name + start);
}
