// Shared set-up of the expression tests: work pools in a private output
// folder, an empty keyword store, the parameter table with its seed, a few
// function slots, and a message context that names line 3 of "deck.k".
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/pools.h"
#include "core/database/run_paths.h"
#include "core/expressions/compiler.h"
#include "core/expressions/evaluator.h"
#include "core/expressions/expression_state.h"
#include "core/expressions/function_store.h"
#include "core/expressions/inline_expressions.h"
#include "core/expressions/parameter_commands.h"
#include "core/expressions/parameter_table.h"
#include "core/input/attention.h"
#include "core/input/keyword_store.h"
#include "core/input/message_catalogue.h"
#include "core/input/messages.h"
#include "core/input/report_writers.h"
#include "tests/input/keyword_test_support.h"

// Runs a statement that must end the process with status 1, with its console
// (standard output) sent to standard error so that the regex can match it.
#define EXPECT_CONSOLE_EXIT(statement, regex)   \
  EXPECT_EXIT(                                  \
      {                                         \
        std::fflush(stdout);                    \
        dup2(STDERR_FILENO, STDOUT_FILENO);     \
        statement;                              \
      },                                        \
      ::testing::ExitedWithCode(1), regex)

namespace expr_test {

// The private output folder and the emptied pools of the input-layer tests.
using input_test::fresh_pools;
using input_test::test_folder;

// Escapes a literal text for a death-test regex.
inline std::string literal(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// The console text of a caret report at line 3 of deck.k: the header, the
// message, the line and the caret under `column`.
inline std::string caret_report(std::string_view message, std::string_view line, int column) {
  return literal(" Error in command *PARAMETER at line 3 in file deck.k\n " + std::string(message) + "\n\n " +
                 std::string(line) + "\n " + std::string(static_cast<std::size_t>(column - 1), ' ') + "^\n");
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An operation record written with its trailing zeros left out.
using Record = std::vector<std::int32_t>;

class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fresh_pools();
    reset_message_layer();
    reset_report_writers();
    reset_expression_state();
    clear_warning_flags();
    set_model_intrinsics(nullptr);
    bracket_expansion_enabled = 0;
    std::filesystem::remove(output_path(kErrorFileName));
    register_input_file("deck.k");
    register_parameter_table();
    reserve_function_slots(4);
    set_message_context(kParameterLineCommand, 0, 1, 3);
  }
  void TearDown() override {
    close_all_units();
    reset_message_layer();
    reset_expression_state();
  }

  // Compiles the whole text into slot 2; returns the level.
  static std::int32_t compile_text(std::string_view text, std::int32_t transformation = 0, std::int32_t slot = 2) {
    InputLine line = make_input_line(text);
    std::int32_t level = 0;
    std::int32_t needs[kExpressionNeeds];
    compile_expression(slot, line, 1, static_cast<std::int32_t>(text.size()), level, needs, 0, transformation, 0);
    return level;
  }

  // The records of slot 2, each without its trailing zeros.
  static std::vector<Record> records(std::int32_t slot = 2) {
    std::vector<Record> out;
    for (std::int32_t j = 1; j <= function_length(slot); ++j) {
      const OperationRecord op = function_operation(slot, j);
      Record r{op.pos_a, op.pos_b, op.pos_c, op.opcode, op.id_offset, op.pos_d, op.pos_e, op.count_a, op.count_b,
               op.negate};
      while (!r.empty() && r.back() == 0) r.pop_back();
      out.push_back(r);
    }
    return out;
  }

  // The stored codes of slot 2 up to the last non-empty one.
  static std::vector<std::int32_t> stored_codes(std::int32_t slot = 2) {
    std::vector<std::int32_t> codes(function_types(slot), function_types(slot) + kSlotPositions);
    while (!codes.empty() && codes.back() == 0) codes.pop_back();
    return codes;
  }

  // Compiles and evaluates in value mode.
  static std::vector<double> values_of(std::string_view text) {
    compile_text(text);
    double result[kSlotPositions] = {};
    evaluate_function(2, result);
    return {result, result + result_count()};
  }

  // Compiles and evaluates in selection mode.
  static std::vector<std::int32_t> selection_of(std::string_view text) {
    compile_text(text);
    std::int32_t list[1000] = {};
    const std::int32_t n = select_function(2, list, 1000);
    return {list, list + n};
  }

  // Defines a parameter through a reading-pass definition line.
  static void define(std::string_view line_text, std::int32_t rule = kParameterRuleScope) {
    InputLine line = make_input_line(line_text);
    read_parameter_line(line, 0, 0, 0, rule);
  }

  static std::int32_t parameter_named(std::string_view name) {
    const ParameterName key = make_parameter_name(name);
    for (std::int32_t k = 1; k <= parameter_count; ++k) {
      if (parameter_name_equals(k, key)) return k;
    }
    return 0;
  }

  static std::vector<double> parameter_values(std::int32_t k) {
    std::vector<double> out;
    for (std::int32_t e = 1; e <= parameter_size(k); ++e) out.push_back(parameter_value_slot(k, e));
    return out;
  }
};

}  // namespace expr_test
