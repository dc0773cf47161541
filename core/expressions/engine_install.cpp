#include "core/expressions/engine_install.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/fixed_format.h"
#include "core/expressions/compiler.h"
#include "core/expressions/evaluator.h"
#include "core/expressions/expression_errors.h"
#include "core/expressions/function_store.h"
#include "core/expressions/inline_expressions.h"
#include "core/expressions/parameter_commands.h"
#include "core/expressions/parameter_table.h"
#include "core/input/expression_hooks.h"
#include "core/input/keyword_store.h"
#include "core/input/normalise.h"
#include "core/input/parser_hooks.h"

namespace {

constexpr std::int32_t kScratchSlot = 1;
constexpr int kInvalidExpression = 49;     // " Invalid expression"
constexpr int kInvalidDataColumns = 215;  // " Invalid number of data columns"

// A text of up to 160 characters as a line; longer texts are an input error.
InputLine text_line(std::string_view text, std::int32_t& length) {
  if (text.size() > static_cast<std::size_t>(kLineLength)) expression_input_error(49);
  length = static_cast<std::int32_t>(text.size());
  return make_input_line(text);
}

// Compiles a one-off text into the scratch slot.
void compile_text(std::string_view text, std::int32_t transform_block) {
  std::int32_t length = 0;
  InputLine line = text_line(text, length);
  std::int32_t level = 0;
  std::int32_t needs[kExpressionNeeds];
  compile_expression(kScratchSlot, line, 1, length, level, needs, 0, transform_block, 0);
}

// ---------------------------------------------------- the reader's calls

// ----------------------------------------------- conditions of "~if"
//
// The evaluator's selection mode pairs the values around a relation and
// sets its flag when any pair holds, and it ignores "&" and "|": left to it,
// "a > 1 & a < 5" would hold when either comparison does, "a >= 1" would
// test equality (">" then "="), "a <> 1" greater-than, and a comparison in
// brackets multiplied by another gives no truth value at all. A condition
// is therefore taken apart here: "|" joins alternatives, "&" binds tighter,
// a comparison compares two single values, and what holds no relation is
// evaluated as before (true when its first value rounds to a non-zero
// integer). A comparison inside grouping brackets that are combined with
// arithmetic is an input error with a caret under it.

constexpr int kInvalidCondition = 264;  // " Invalid condition; ..."

struct Condition {
  std::string_view all;  // the whole condition, for the caret
};

[[noreturn]] void invalid_condition(const Condition& c, std::size_t at) {
  expression_caret_error(kInvalidCondition, c.all, static_cast<int>(at) + 1, static_cast<int>(c.all.size()));
}

bool is_open(char ch) { return ch == '(' || ch == '['; }
bool is_close(char ch) { return ch == ')' || ch == ']'; }

// Length of the relation that starts at i (0 when none): "!=", "==", "<=",
// ">=", "<>", "=", "<", ">".
std::size_t relation_length(std::string_view t, std::size_t i) {
  const char ch = t[i];
  const char next = i + 1 < t.size() ? t[i + 1] : '\0';
  if (ch == '!') return next == '=' ? 2 : 0;
  if (ch == '=') return next == '=' ? 2 : 1;
  if (ch == '<') return next == '=' || next == '>' ? 2 : 1;
  if (ch == '>') return next == '=' ? 2 : 1;
  return 0;
}

// Trims blanks off [b, e).
void trim_range(std::string_view t, std::size_t& b, std::size_t& e) {
  while (b < e && (t[b] == ' ' || t[b] == '\t')) ++b;
  while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
}

// Position of the bracket that closes the one at `open`, or npos.
std::size_t matching_close(std::string_view t, std::size_t open, std::size_t e) {
  int depth = 0;
  for (std::size_t i = open; i < e; ++i) {
    if (is_open(t[i])) ++depth;
    if (is_close(t[i]) && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// Positions in [b, e) at bracket depth 0 where `pick` is true; empty when the
// brackets do not balance (the compiler then reports them).
template <typename Pick>
std::vector<std::size_t> top_level(std::string_view t, std::size_t b, std::size_t e, Pick pick) {
  std::vector<std::size_t> at;
  int depth = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (is_open(t[i])) ++depth;
    else if (is_close(t[i])) --depth;
    else if (depth == 0 && pick(i)) at.push_back(i);
    if (depth < 0) return {};
  }
  return depth == 0 ? at : std::vector<std::size_t>{};
}

// First relation inside grouping brackets (not the argument brackets of a
// call such as "max(...)"), or npos.
std::size_t grouped_relation(std::string_view t, std::size_t b, std::size_t e) {
  std::vector<bool> grouping;
  for (std::size_t i = b; i < e; ++i) {
    if (is_open(t[i])) {
      std::size_t p = i;
      while (p > b && t[p - 1] == ' ') --p;
      const bool call = p > b && (std::isalnum(static_cast<unsigned char>(t[p - 1])) != 0 || t[p - 1] == '_');
      grouping.push_back(!call);
    } else if (is_close(t[i])) {
      if (!grouping.empty()) grouping.pop_back();
    } else if (!grouping.empty() && grouping.back() && relation_length(t, i) > 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// A value of the condition that is not finite or took a division by zero
// or the logarithm of a value <= 0: no branch can be chosen by it.
[[noreturn]] void undefined_value(const Condition& c, std::size_t b, std::size_t e) {
  expression_caret_error(kInvalidExpression, c.all, static_cast<int>(b) + 1, static_cast<int>(e));
}

double single_value(const Condition& c, std::size_t b, std::size_t e) {
  trim_range(c.all, b, e);
  if (b == e) invalid_condition(c, b);
  compile_text(c.all.substr(b, e - b), 0);
  double values[kSlotPositions] = {};
  if (function_evaluator(kScratchSlot, 0, 0, values, nullptr, 0) != 1) invalid_condition(c, b);
  if (!std::isfinite(values[0]) || has_undefined_result()) undefined_value(c, b, e);
  return values[0];
}

bool any_of_alternatives(const Condition& c, std::size_t b, std::size_t e);

bool comparison(const Condition& c, std::size_t b, std::size_t e) {
  trim_range(c.all, b, e);
  if (b == e) invalid_condition(c, b);
  // A whole condition in brackets.
  if (is_open(c.all[b]) && matching_close(c.all, b, e) == e - 1) return any_of_alternatives(c, b + 1, e - 1);
  const std::vector<std::size_t> at =
      top_level(c.all, b, e, [&](std::size_t i) { return relation_length(c.all, i) > 0; });
  if (at.empty()) {
    const std::size_t nested = grouped_relation(c.all, b, e);
    if (nested != std::string_view::npos) invalid_condition(c, nested);
    compile_text(c.all.substr(b, e - b), 0);
    std::int32_t list[kSlotPositions] = {};
    const std::int32_t n = function_evaluator(kScratchSlot, 1, 0, nullptr, list, kSlotPositions);
    if ((n > 0 && beyond_integer_range(list[0])) || has_undefined_result()) undefined_value(c, b, e);
    return n > 0 && list[0] != 0;
  }
  const std::size_t p = at[0];
  const std::size_t length = relation_length(c.all, p);
  // "a < b < c" and the like: a second relation outside the first one.
  if (at.size() > 1 && at[1] >= p + length) invalid_condition(c, at[1]);
  const double a = single_value(c, b, p);
  const double v = single_value(c, p + length, e);
  const std::string_view r = c.all.substr(p, length);
  if (r == "!=" || r == "<>") return !(a == v);  // a NaN is unequal to everything
  if (r == "=" || r == "==") return a == v;
  if (r == "<") return a < v;
  if (r == "<=") return a <= v;
  if (r == ">") return a > v;
  return a >= v;
}

bool all_of_terms(const Condition& c, std::size_t b, std::size_t e) {
  std::vector<std::size_t> at = top_level(c.all, b, e, [&](std::size_t i) { return c.all[i] == '&'; });
  at.push_back(e);
  bool holds = true;
  for (const std::size_t end : at) {  // every term is evaluated, so that each one's errors show
    holds = comparison(c, b, end) && holds;
    b = end + 1;
  }
  return holds;
}

bool any_of_alternatives(const Condition& c, std::size_t b, std::size_t e) {
  std::vector<std::size_t> at = top_level(c.all, b, e, [&](std::size_t i) { return c.all[i] == '|'; });
  at.push_back(e);
  bool holds = false;
  for (const std::size_t end : at) {
    holds = all_of_terms(c, b, end) || holds;
    b = end + 1;
  }
  return holds;
}

std::int32_t condition_value(std::string_view text) {
  const Condition c{text};
  return any_of_alternatives(c, 0, text.size()) ? 1 : 0;
}

std::int32_t count_value(std::string_view text) {
  compile_text(text, 0);
  double values[kSlotPositions] = {};
  function_evaluator(kScratchSlot, 0, 0, values, nullptr, 0);
  // An infinite count would repeat the block without end; a division by
  // zero or the logarithm of a value <= 0 gives no count.
  if (!std::isfinite(values[0]) || has_undefined_result()) expression_input_error(49);
  return round_to_id(values[0]);
}

int table_row_values(std::string_view text, double values[kTableRowValues]) {
  compile_text(text, 0);
  double all[kSlotPositions] = {};
  const std::int32_t n = function_evaluator(kScratchSlot, 0, 0, all, nullptr, 0);
  // A table has at most eight columns; more values would be dropped.
  if (n > kTableRowValues) expression_input_error_value(kInvalidDataColumns, n);
  std::fill(values, values + kTableRowValues, 0.0);
  std::copy(all, all + n, values);
  return n;
}

void parameter_definition(InputLine& line, int kind) { read_parameter_line(line, 0, 0, 0, kind); }

void parameter_block(InputLine& line, std::int32_t unit_system, int kind) {
  read_parameter_line(line, 1, 0, unit_system, kind);
}

void define_from_code(std::string_view name, double value) { define_parameter(name, value); }

bool lookup_from_scope(std::string_view name, double& value) {
  name = trim_blanks(name);
  if (!name.empty() && name.front() == '%') name.remove_prefix(1);
  if (name.empty() || name.size() > kParameterNameLength) return false;
  const std::int32_t k = resolve_parameter(make_parameter_name(name), keyword_store.current_scope);
  if (k == 0) return false;
  mark_parameter_used(k);
  value = parameter_value_slot(k, 1);
  return true;
}

// ---------------------------------------------------- the parser's calls

void inline_field(const InputLine& line, int first, int last, bool integer_result, std::int32_t transform_block,
                  InlineEvaluation& result) {
  InputLine copy = line;
  result = InlineEvaluation{};
  if (integer_result) {
    std::int32_t list[kSlotPositions] = {};
    const std::int32_t n = eval_inline_selection(copy, first, last, list, kSlotPositions, transform_block);
    result.integer = list[0];
    result.value = list[0];
    result.value_count = n;
  } else {
    double values[kSlotPositions] = {};
    eval_inline_expression(copy, first, last, values, transform_block);
    result.value = values[0];
    result.integer = round_to_id(values[0]);
    result.value_count = result_count();
  }
  result.value_terms = compiled_value_count;
  result.function_ref = expression_reference();
}

void list_field(std::string_view text, std::int32_t transform_block, std::int32_t* values, int capacity) {
  compile_text(text, transform_block);
  const std::int32_t n = function_evaluator(kScratchSlot, 1, 0, nullptr, values, capacity);
  for (std::int32_t i = 0; i < n; ++i) {
    if (beyond_integer_range(values[i])) expression_input_error(49);
  }
}

// The values the parameters named by a *FUNCTION expression have now, one
// per position of the compiled slot (0 where no parameter value stands).
void function_parameters(std::string_view text, std::int32_t transform_block, double captured[kCapturedFunctionValues]) {
  compile_text(text, transform_block);
  const std::int32_t* codes = function_types(kScratchSlot);
  for (int i = 0; i < kCapturedFunctionValues && i < kSlotPositions; ++i) {
    const std::int32_t slot = codes[i] - 4000;
    captured[i] = 0.0;
    if (slot < 1) continue;
    const std::int32_t k = (slot - 1) / kParameterValues + 1;
    const std::int32_t e = (slot - 1) % kParameterValues + 1;
    if (k <= parameter_count) captured[i] = parameter_value_slot(k, e);
  }
}

std::string expand_text(std::string_view text) {
  InputLine line = make_input_line(text);
  expand_bracket_expressions(line);
  return line_text(line);
}

double global_parameter(std::string_view name) {
  name = trim_blanks(name);
  if (!name.empty() && name.front() == '%') name.remove_prefix(1);
  const std::string text = "%" + std::string(name);
  std::int32_t pos = 1;
  double value = 0.0;
  parameter_value(text, pos, 1, static_cast<std::int32_t>(text.size()), value, 2);
  return value;
}

// The table keeps its entries from the reading pass into the keyword pass:
// a definition met again finds its entry by name and scope and keeps its
// number, and parameters the reading pass defined stay available.
void keep_parameter_table(std::int32_t) {}

double clock_now() {
  double value = 0.0;
  return clock_seconds(value);
}

}  // namespace

void install_expression_engine() {
  ExpressionHooks reader;
  reader.evaluate_condition_text = condition_value;
  reader.evaluate_count_text = count_value;
  reader.evaluate_table_row = table_row_values;
  reader.read_parameter_definition = parameter_definition;
  reader.read_parameter_block = parameter_block;
  reader.define_input_parameter = define_from_code;
  reader.lookup_parameter = lookup_from_scope;
  set_expression_hooks(reader);

  ParserHooks parser;
  parser.eval_inline_expression = inline_field;
  parser.evaluate_list = list_field;
  parser.capture_function_parameters = function_parameters;
  parser.expand_bracket_expressions = expand_text;
  parser.parameter_value = global_parameter;
  parser.set_parameter_count = keep_parameter_table;
  parser.clock_seconds = clock_now;
  install_parser_hooks(parser);

  set_bracket_expander(expand_text);
}
