// The calls through which the data-line parser and the keyword registry
// evaluate text: inline expressions of data fields, integer lists, the
// parameters captured by a "*FUNCTION" expression, bracket expressions inside
// quoted names, and parameter values.
//
// Every call goes through one replaceable hook. The defaults (parser_hooks.cpp)
// are a deliberately small evaluator until the expression language exists:
// plain numbers, parameter references written %name (resolved through the
// reader's parameter table, expression_hooks.h), the repeat-cycle counters r1
// to r6, the operators + - * / ^ with unary signs, and round or square
// brackets. Anything else ("fcn", "fld", intrinsics) is reported as an
// invalid expression. The expression language installs its own routines with
// install_parser_hooks.
//
// Errors are reported through the message layer under the message context the
// caller set just before the call, and end the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/input/input_line.h"

// Places of the integer area a list field is evaluated into.
inline constexpr int kListCapacity = 10000;
// Reals captured per "*FUNCTION" expression: one per operation code of the
// compiled expression (the value of the parameter it names, else 0).
inline constexpr int kCapturedFunctionValues = 100;

// Outcome of one inline expression.
struct InlineEvaluation {
  double value = 0.0;             // first value, real result
  std::int32_t integer = 0;       // first value, integer result
  std::int32_t value_count = 0;   // number of values the evaluation gave
  std::int32_t value_terms = 0;   // value terms left in the compiled expression
  std::int32_t function_ref = 0;  // +k: called function k ("fcn"); -k: field function k ("fld"); 0
};

struct ParserHooks {
  // Columns first .. last (1-based) of the line as one expression; the
  // integer result mode asks for a truth value or selection (integers).
  void (*eval_inline_expression)(const InputLine& line, int first, int last, bool integer_result,
                                 std::int32_t transform_block, InlineEvaluation& result) = nullptr;
  // An integer-list expression into values[0 .. capacity - 1] (cleared by
  // the caller); the list ends at the first 0.
  void (*evaluate_list)(std::string_view text, std::int32_t transform_block, std::int32_t* values,
                        int capacity) = nullptr;
  // Compiles the text of a "*FUNCTION" record and writes, for each of the
  // first 100 operation codes of the compiled expression in order, the value
  // of the command-file parameter it names, else 0.
  void (*capture_function_parameters)(std::string_view text, std::int32_t transform_block,
                                      double captured[kCapturedFunctionValues]) = nullptr;
  // Replaces every bracketed expression of the text by its value.
  std::string (*expand_bracket_expressions)(std::string_view text) = nullptr;
  // The value of a global command-file parameter (a leading "%" is skipped);
  // marks it referenced.
  double (*parameter_value)(std::string_view name) = nullptr;
  // Cuts the parameter table back to its first `count` parameters.
  void (*set_parameter_count)(std::int32_t count) = nullptr;
  // Seconds since midnight of the wall clock (single precision).
  double (*clock_seconds)() = nullptr;
};

// Installs the hooks; a null member keeps the current routine.
// Called by core/expressions/engine_install.cpp (install_expression_engine).
void install_parser_hooks(const ParserHooks& hooks);
// Back to the small default evaluator.
void reset_parser_hooks();

// 0 at program start; 1 from the first keyword pass on. While it is 0,
// expand_bracket_expressions leaves every text unchanged.
extern std::int32_t bracket_expansion_enabled;

// ---------------------------------------------------------------- the calls

void eval_inline_expression(const InputLine& line, int first, int last, bool integer_result,
                            std::int32_t transform_block, InlineEvaluation& result);
// Number of values before the first 0; all `capacity` places when none is 0.
int evaluate_list_expression(std::string_view text, std::int32_t transform_block, std::int32_t* values,
                             int capacity);
void capture_function_parameters(std::string_view text, std::int32_t transform_block,
                                 double captured[kCapturedFunctionValues]);
// The text unchanged while bracket_expansion_enabled is 0.
std::string expand_bracket_expressions(std::string_view text);
double parameter_value(std::string_view name);
void set_parameter_count(std::int32_t count);
double seconds_since_midnight();

// The default evaluator's value of an expression text (exposed for tests):
// false when the text is not an expression it can evaluate.
bool default_expression_value(std::string_view text, double& value);
