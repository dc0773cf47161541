// The calls through which the command-file reader evaluates text while it
// reads: conditions of "~if"/"~else_if", repeat counts, table rows and the
// definition lines of parameter blocks.
//
// The expression language (which links this library) installs its routines
// with set_expression_hooks when the program starts. Until it does, a
// STAND-IN answers the calls: a deliberately small evaluator that knows plain
// numbers, parameter references written %name or name, the repeat-cycle
// counters r1 to r6, a leading minus sign and one comparison (==, !=, <, >,
// <=, >=) between two such terms, with a small parameter table of its own that
// follows the scope rules of the command file.
//
// Errors are reported through the message layer under the current message
// context (the reader sets it to the line being treated) and end the run.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/input/input_line.h"

// Most values a table row gives.
inline constexpr int kTableRowValues = 8;

// Parameter kinds of the parameter commands.
inline constexpr int kParameterScoped = 0;   // "*PARAMETER": the current scope
inline constexpr int kParameterGlobal = 1;   // "*PARAMETER_GLOBAL"
inline constexpr int kParameterDefault = 2;  // "*PARAMETER_DEFAULT"

// Kind of a parameter command line: columns 2-80 hold exactly one of the
// three words (blanks after it); -1 for every other command line, so that
// the table commands "*PARAMETER_RANGE_..." are read as commands.
int parameter_command_kind(std::string_view command_line);

// ----------------------------------------------------------- the calls

// Truth value of a condition text: 0 for false, 1 for true.
std::int32_t evaluate_condition_text(std::string_view text);

// The value of a count text rounded to the nearest integer (halves away from
// zero).
std::int32_t evaluate_count_text(std::string_view text);

// The values of a table row, at most kTableRowValues; the rest of `values` is
// 0. Returns the number of values given.
int evaluate_table_row(std::string_view text, double values[kTableRowValues]);

// Treats one definition line "name = value" of a parameter block of the given
// kind while the command file is read (no transformation, no unit system):
// the parameter is defined or redefined at once so that later lines can use
// it. Blank lines and lines beginning with "*", "~", "#" or "$" define nothing.
void read_parameter_definition(InputLine& line, int kind);

// The keyword pass's form: treats the definition lines that follow a
// parameter command, taken from the line list with next_stored_line (comment
// lines passed over), with the unit system of the innermost conversion block;
// returns at the first blank line or line beginning with "*" or "~", which is
// left in `line`.
void read_parameter_block(InputLine& line, std::int32_t unit_system, int kind);

// Defines or overwrites a parameter from code: leading "%" and blanks of the
// name are skipped and the name ends at the first blank (at most 40
// characters). The first parameter of that name, in any scope, gets the value;
// otherwise a global parameter is added.
void define_input_parameter(std::string_view name, double value);

// The value of the parameter `name` denotes from the current scope (walking
// the scope parents out to the global scope); false when there is none.
bool lookup_parameter(std::string_view name, double& value);

// --------------------------------------------------------- installation

struct ExpressionHooks {
  std::int32_t (*evaluate_condition_text)(std::string_view text) = nullptr;
  std::int32_t (*evaluate_count_text)(std::string_view text) = nullptr;
  int (*evaluate_table_row)(std::string_view text, double values[kTableRowValues]) = nullptr;
  void (*read_parameter_definition)(InputLine& line, int kind) = nullptr;
  void (*read_parameter_block)(InputLine& line, std::int32_t unit_system, int kind) = nullptr;
  void (*define_input_parameter)(std::string_view name, double value) = nullptr;
  bool (*lookup_parameter)(std::string_view name, double& value) = nullptr;
};

// Installs the routines; a member left nullptr keeps the stand-in for that
// call.
// Called by core/expressions/engine_install.cpp (install_expression_engine).
void set_expression_hooks(const ExpressionHooks& hooks);

// Forgets the stand-in's parameters (tests).
void reset_stand_in_parameters();
