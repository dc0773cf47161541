#include "core/expressions/parameter_commands.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/expressions/compiler.h"
#include "core/expressions/evaluator.h"
#include "core/expressions/expression_errors.h"
#include "core/expressions/parameter_table.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/normalise.h"

namespace {

struct UnitWord {
  std::string_view word;
  std::int32_t code;
};

// In the order of comparison; the last word that matches counts.
constexpr UnitWord kUnitWords[] = {
    {"MASS", 1},      {"LENGTH", 2}, {"DISP", 2},      {"TIME", 3},  {"DENSITY", 4},  {"STRESS", 5},
    {"PRESSURE", 5},  {"ENERGY", 6}, {"VELO", 7},      {"TEMP", 8},  {"ACC", 9},      {"FORCE", 10},
    {"VISCOSITY", 11}, {"RATE", 12}, {"ROTATION", 13}, {"SPIN", 12}, {"STRAIN", 28},  {"MOMENT", 6},
};

// The definition line cannot be read: the line and the reason, then the
// run ends.
[[noreturn]] void parameter_line_error(const InputLine& line, std::string_view reason) {
  expression_console_error({"Error in command *PARAMETER" + expression_error_location(),
                            std::string(line.data(), 80), reason},
                           false);
}

// The unit kind given by the last comma of the line that is followed by a
// unit word.
std::int32_t unit_kind_of_line(const InputLine& line) {
  for (std::int32_t c = kLineLength; c >= 1; --c) {
    if (line[c - 1] != ',') continue;
    std::int32_t p = c + 1;
    while (p <= kLineLength && line[p - 1] == ' ') ++p;
    if (p > kLineLength) continue;
    if (const std::int32_t kind = parameter_unit_kind(line, p); kind != 0) return kind;
  }
  return 0;
}

bool is_proper_ancestor(std::int32_t scope, std::int32_t of) {
  if (of <= 0) return false;
  std::int32_t s = of;
  for (int guard = 0; guard <= kScopeTableSize + 1; ++guard) {
    s = s >= 1 && s <= kScopeTableSize ? keyword_store.scope_parent[s] : 0;
    if (s == scope) return true;
    if (s <= 0) return false;
  }
  return false;
}

// One definition line (not blank, not a comment, not a command).
void define_from_line(InputLine& line, std::int32_t length, std::int32_t file, std::int32_t unit_kind,
                      std::int32_t transform, std::int32_t unit_system, std::int32_t rule) {
  // Name: after any blanks, "%" and "[", up to a blank, "=" or tab.
  std::int32_t first = 0;
  for (std::int32_t c = 1; c < length && first == 0; ++c) {
    const char ch = line[c - 1];
    if (ch != ' ' && ch != '%' && ch != '[') first = c;
  }
  if (first == 0) parameter_line_error(line, "No parameter name");
  std::int32_t stop = 0;
  for (std::int32_t c = first; c < length && stop == 0; ++c) {
    const char ch = line[c - 1];
    if (ch == ' ' || ch == '=' || ch == '\t') stop = c;
  }
  if (stop == 0) parameter_line_error(line, "No \"=\" after the parameter name");
  std::string name(line.data() + first - 1, static_cast<std::size_t>(stop - first));
  if (name.empty()) parameter_line_error(line, "No parameter name");

  // Element index "(n)" at the end of the name selects value n.
  std::int32_t element = 0;
  const std::size_t open = name.rfind('('), close = name.rfind(')');
  if (open != std::string::npos && close != std::string::npos && close > open + 1) {
    const std::string digits = name.substr(open + 1, close - open - 1);
    const bool numeric = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (numeric && digits.size() <= 2) element = std::stoi(digits);
    // A parameter holds 20 values: any other index would write into the
    // values of the next parameter.
    if (!numeric || digits.size() > 2 || element < 1 || element > kParameterValues) {
      parameter_line_error(line, "The element index must be a number from 1 to 20");
    }
    name.resize(open);
  }
  if (name.size() > kParameterNameLength) parameter_line_error(line, "The name is longer than 40 characters");
  const ParameterName key = make_parameter_name(name);
  // The random draws of the run read the one global "seed" at their first
  // draw: a plain definition of it, in any scope, sets that one (a scoped
  // second "seed" would be read by nothing).
  if (name == "seed" && rule == kParameterRuleScope) rule = kParameterRuleGlobal;

  // The table entry.
  const std::int32_t scope = keyword_store.current_scope;
  std::int32_t target = 0;
  if (rule == kParameterRuleGlobal) {
    target = find_parameter_in_scope(key, 0);
    if (target == 0) target = create_parameter(key, 0);
  } else if (rule == kParameterRuleDefault) {
    std::int32_t source = 0;
    for (std::int32_t k = 1; k <= parameter_count && (target == 0 || source == 0); ++k) {
      if (!parameter_name_equals(k, key)) continue;
      if (parameter_scope(k) == scope && target == 0) {
        target = k;
      } else if (is_proper_ancestor(parameter_scope(k), scope)) {
        source = k;
      }
    }
    if (target == 0) target = create_parameter(key, scope);
    if (source != 0) {
      for (std::int32_t e = 1; e <= kParameterValues; ++e) parameter_value_slot(target, e) = parameter_value_slot(source, e);
      parameter_size(target) = parameter_size(source);
      parameter_rows(target) = parameter_rows(source);
      parameter_unit_kind_of(target) = parameter_unit_kind_of(source);
      parameter_unit_system_of(target) = parameter_unit_system_of(source);
      parameter_file(target) = file;
      return;
    }
  } else {
    target = find_parameter_in_scope(key, scope);
    if (target == 0) target = create_parameter(key, scope);
  }

  // The expression: after the first "=", up to a "#" or a double quote.
  std::int32_t equals = 0;
  for (std::int32_t c = 1; c <= length && equals == 0; ++c) equals = line[c - 1] == '=' ? c : 0;
  if (equals == 0) parameter_line_error(line, "No \"=\" after the parameter name");
  std::int32_t end = length;
  for (std::int32_t c = equals + 1; c <= length; ++c) {
    if (line[c - 1] == '#' || line[c - 1] == '"') {
      end = c - 1;
      break;
    }
  }
  std::int32_t level = 0;
  std::int32_t needs[kExpressionNeeds];
  compile_expression(1, line, equals + 1, end, level, needs, 0, transform, 0);
  EvaluationContext& context = evaluation_context();
  context.result_count = 0;
  context.result_rows = 0;
  double result[kSlotPositions] = {};
  function_evaluator(1, 0, 0, result, nullptr, 0);
  // The value is taken once: an operation without a number (given 0 by the
  // evaluator's rule) would stand in for it silently.
  if (context.undefined_results > 0) {
    parameter_line_error(line, "The expression has no value (a division by zero or the logarithm of a value <= 0)");
  }

  parameter_unit_kind_of(target) = unit_kind;
  parameter_unit_system_of(target) = unit_system;
  if (element == 0) {
    if (context.result_count > kParameterValues) {
      parameter_line_error(line, "A parameter holds at most 20 values");
    }
    parameter_size(target) = context.result_count;
    parameter_rows(target) = context.result_rows;
    for (std::int32_t e = 1; e <= context.result_count; ++e) parameter_value_slot(target, e) = result[e - 1];
  } else {
    parameter_value_slot(target, element) = result[0];
    parameter_size(target) = std::max(parameter_size(target), element);
  }
  parameter_file(target) = file;

  std::int32_t quote_first = 0, quote_last = 0;
  for (std::int32_t c = 1; c <= length; ++c) {
    if (line[c - 1] != '"') continue;
    if (quote_first == 0) quote_first = c;
    quote_last = c;
  }
  if (quote_first != 0 && quote_first < quote_last) {
    store_parameter_description(target, line_view(line), quote_first, quote_last);
  }
}

}  // namespace

std::int32_t parameter_unit_kind(const InputLine& line, std::int32_t pos) {
  if (pos < 1 || pos > kLineLength) return 0;
  InputLine copy = line;
  const ProtectionMask none{};
  upcase_plain_fields(copy, kLineLength, none);
  const std::string_view text(copy.data() + pos - 1, static_cast<std::size_t>(kLineLength - pos + 1));
  std::int32_t kind = 0;
  for (const UnitWord& w : kUnitWords) {
    if (text.substr(0, w.word.size()) == w.word) kind = w.code;
  }
  return kind;
}

void read_parameter_line(InputLine& line, std::int32_t block, std::int32_t transform, std::int32_t unit_system,
                         std::int32_t rule) {
  while (true) {
    std::int32_t file = -1, unit_kind = 0, length = kLineLength;
    if (block == 1) {
      const StoredLinePosition position = next_stored_line(line);
      file = position.file_number;
      length = position.extra_records == 1 ? kLineLength : 80;
      // Messages about this line name it.
      set_message_context(kParameterLineCommand, 0, position.file_number, position.line_number);
      unit_kind = unit_kind_of_line(line);
    } else {
      length = 80;
      for (std::int32_t c = 81; c <= kLineLength; ++c) length = line[c - 1] != ' ' ? kLineLength : length;
    }
    const bool blank = std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
    if (blank || line[0] == '*' || line[0] == '~') return;
    if (line[0] != '#' && line[0] != '$') {
      define_from_line(line, length, file, unit_kind, transform, unit_system, rule);
    }
    if (block != 1) return;
  }
}
