#include "core/expressions/engine_install.h"

#include <algorithm>
#include <cmath>
#include <string>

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

std::int32_t condition_value(std::string_view text) {
  compile_text(text, 0);
  std::int32_t list[kSlotPositions] = {};
  const std::int32_t n = function_evaluator(kScratchSlot, 1, 0, nullptr, list, kSlotPositions);
  return n > 0 && list[0] != 0 ? 1 : 0;
}

std::int32_t count_value(std::string_view text) {
  compile_text(text, 0);
  double values[kSlotPositions] = {};
  function_evaluator(kScratchSlot, 0, 0, values, nullptr, 0);
  // An infinite count would repeat the block without end.
  if (!std::isfinite(values[0])) expression_input_error(49);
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
