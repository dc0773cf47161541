// Shared set-up of the curve, function, table, map and path tests: the
// expression-test pools and state, plus the keyword pass with the expression
// engine installed, so that decks are stored and parsed as in a run; the
// report file is open and model set-up is under way (model_phase 1).
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/progress.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/expressions/curves_intrinsics.h"
#include "core/expressions/engine_install.h"
#include "core/input/expression_hooks.h"
#include "core/input/material_cards.h"
#include "core/input/normalise.h"
#include "core/input/parser_hooks.h"
#include "core/input/quantity_tables.h"
#include "core/input/repeats.h"
#include "core/input/transforms.h"
#include "core/input/units.h"
#include "core/mesh/model_counts.h"
#include "expression_test_support.h"
#include "tests/input/parser_test_support.h"

namespace curve_test {

// Lines of a text file without their trailing blanks.
inline std::vector<std::string> file_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(expr_test::read_file(path));
  for (std::string line; std::getline(in, line);) lines.emplace_back(trim_right(line));
  return lines;
}

class DeckTest : public expr_test::ExpressionTest {
 protected:
  void SetUp() override {
    ExpressionTest::SetUp();
    // Death tests fork at the statement instead of running the test again.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The keyword pass of a fresh run.
    reset_parser_hooks();
    set_progress_output(0);
    parser_test::reset_keyword_pass_state();
    fill_unit_system_table();
    install_expression_engine();
    reset_model_counts();
    reset_curve_store();
    install_curve_intrinsics();
    std::filesystem::remove_all(expr_test::test_folder());
    std::filesystem::create_directories(expr_test::test_folder());
    ASSERT_TRUE(open_report_files(false));
  }
  void TearDown() override {
    set_expression_hooks(ExpressionHooks{});
    reset_parser_hooks();
    set_bracket_expander(nullptr);
    reset_curve_store();
    ExpressionTest::TearDown();
  }

  // Stores the deck as the reader does (lines of 80 characters, or 160 when
  // the columns after 80 hold text), ends it with "*END" and parses it; then
  // model set-up begins.
  static void parse_deck(std::string_view text) {
    std::int32_t number = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      const InputLine line = make_input_line(text.substr(pos, end - pos));
      pos = end + 1;
      ++number;
      const bool long_line = !trim_blanks(line_view(line).substr(80)).empty();
      store_input_line(line, 1, number, long_line ? 1 : 0, 0);
    }
    store_input_line(make_input_line("*END"), 1, number + 1, 0, 0);
    parse_keywords();
    expression_run_state.model_phase = 1;
    expression_run_state.step_counter = -1;
  }

  // The report lines written so far (closes the units).
  static std::vector<std::string> report() {
    close_all_units();
    return file_lines(expr_test::test_folder() / "quentar.info");
  }

  static std::filesystem::path output(std::string_view name) { return expr_test::test_folder() / name; }

  static std::vector<std::int32_t> ints(int code) {
    const SlotExtent e = named_slot_extent("ip_ikey", "i", code);
    if (e.filled <= 0) return {};
    return {pool_i + e.first, pool_i + e.first + e.filled};
  }
  static std::vector<double> reals(int code) {
    const SlotExtent e = named_slot_extent("ip_rkey", "r", code);
    if (e.filled <= 0) return {};
    return {pool_r + e.first, pool_r + e.first + e.filled};
  }
  static std::string chars(int code) {
    const SlotExtent e = named_slot_extent("ip_ckey", "c", code);
    if (e.filled <= 0) return {};
    return {pool_c + e.first, pool_c + e.first + e.filled};
  }
};

}  // namespace curve_test
