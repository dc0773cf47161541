// Tables and 2-D maps: the stores built by the set-up steps of a run, the
// "[ TABLES ]" report, the look-ups with their rounding and interpolation
// rules, the checks of IDs, cells and grid sizes, and the "fuser" helper.
#include <gmock/gmock.h>

#include "core/expressions/maps.h"
#include "core/expressions/tables.h"
#include "core/setup/expression_stores.h"
#include "tests/expressions/curve_test_support.h"

namespace {

using curve_test::DeckTest;
using ::testing::ElementsAre;

constexpr const char* kTwoByThree = "*TABLE\n\"stress table\"\n5, 3\n1, 2, 3\n4, 5, 6\n";
constexpr const char* kSquareMap = "*MAP\n9, 2, 2\n0, 1, 2, 3\n";
constexpr const char* kThreeByTwoMap = "*MAP\n10, 3, 2\n0, 10, 20, 100, 110, 120\n";

class Tables : public DeckTest {
 protected:
  static double table(double id, double row, double col) {
    const double args[3] = {id, row, col};
    double result = -1.0;
    table_value(args, result);
    return result;
  }
  static double map(double id, double u, double v) {
    const double args[3] = {id, u, v};
    double result = -1.0;
    map_value(args, result);
    return result;
  }
  // The value of an expression through the evaluator and its intrinsics.
  static double expression(std::string_view text) {
    compile_text(text);
    double result[kSlotPositions] = {};
    evaluate_function(2, result);
    return result[0];
  }
};

// ------------------------------------------------------------ tables

TEST_F(Tables, LookUpsBeforeAndDuringTheRun) {
  parse_deck(std::string("*TABLE\n1, 1\n7\n") + kTwoByThree);
  struct Case {
    double row, col, value;
  };
  const std::vector<Case> cases = {{2, 3, 6.0}, {1, 1, 1.0}, {1.5, 1, 4.0}, {2.49, 2, 5.0}, {1, 2.5, 3.0}};
  // While set-up runs, the stored command data answer.
  for (const Case& c : cases) EXPECT_EQ(table(5, c.row, c.col), c.value) << c.row << "," << c.col;
  EXPECT_EQ(table(1, 1, 1), 7.0);
  build_table_store();
  EXPECT_EQ(model_counts.table_count, 2);
  expression_run_state.model_phase = 0;
  for (const Case& c : cases) EXPECT_EQ(table(5, c.row, c.col), c.value) << c.row << "," << c.col;
  EXPECT_EQ(table(1, 1, 1), 7.0);
  EXPECT_EQ(expression("table(5, 2, 1) + 10*table(1, 1, 1)"), 74.0);
}

TEST_F(Tables, Report) {
  parse_deck(kTwoByThree);
  build_table_store();
  // Each row: a 30-column label, then the values in the form E12.4 (the
  // report writer drops the blanks before the first).
  const std::string label = "  Table data:" + std::string(17, ' ');
  EXPECT_THAT(report(), ElementsAre("[ TABLES ]", "", "  TABLE ID                    5",
                                    "  TITLE                       stress table",
                                    label + "1.0000E+00  2.0000E+00  3.0000E+00",
                                    std::string(30, ' ') + "4.0000E+00  5.0000E+00  6.0000E+00", ""));
}

TEST_F(Tables, InvalidDefinitionsEndTheRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"*TABLE\n5, 9\n1\n", "\\*TABLE.*\n Invalid number of data columns \\(9\\)"},
      {"*TABLE\n5, 0\n1\n", "\\*TABLE.*\n Invalid number of data columns \\(0\\)"},
      {std::string(kTwoByThree) + kTwoByThree, "\\*TABLE.*\n Multiply defined table ID \\(5\\)"},
  };
  for (const auto& [deck, expected] : cases) {
    SCOPED_TRACE(deck);
    EXPECT_CONSOLE_EXIT(
        {
          parse_deck(deck);
          build_table_store();
        },
        expected);
  }
}

TEST_F(Tables, UnknownIdsAndCellsOutsideTheTableEndTheRun) {
  parse_deck(kTwoByThree);
  struct Case {
    double id, row, col;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {7, 1, 1, " Invalid table ID \\(7\\)"}, {5, 3, 1, " Invalid value \\(3\\)"},
      {5, 0, 1, " Invalid value \\(0\\)"},    {5, 1, 4, " Invalid value \\(4\\)"},
      {5, 1, 0.4, " Invalid value \\(0\\)"},
  };
  // Before the run (set-up) and during it: never a value from beside the data.
  for (std::int32_t phase : {1, 0}) {
    if (phase == 0) {
      build_table_store();
      expression_run_state.model_phase = 0;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(phase) + ": " + c.expected);
      EXPECT_CONSOLE_EXIT(table(c.id, c.row, c.col), c.expected);
    }
  }
  // During the run the message names the *FUNCTION command.
  EXPECT_CONSOLE_EXIT(table(7, 1, 1), "Error in command \\*FUNCTION\n Invalid table ID \\(7\\)");
}

// ------------------------------------------------------------ maps

TEST_F(Tables, MapInterpolation) {
  parse_deck(std::string(kSquareMap) + kThreeByTwoMap);
  build_map_store();
  EXPECT_EQ(curve_store.map_count, 2);
  struct Case {
    double id, u, v, value;
  };
  const std::vector<Case> cases = {
      {9, 0.5, 0.5, 1.5},  {9, 1, 1, 3.0},      {9, 0, 0, 0.0},   {9, 2, 0, 2.0},  // extrapolated along u
      {9, -1, 0, -1.0},    {9, 0, 1, 2.0},      {10, 1, 0, 20.0},                   // u = 1: second cell, wu = 0
      {10, 0.75, 0.5, 65.0}, {10, 0.25, 1, 105.0}, {11, 0.5, 0.5, -1.0},             // unknown ID: result untouched
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(map(c.id, c.u, c.v), c.value) << c.id << " " << c.u << " " << c.v;
  EXPECT_DOUBLE_EQ(expression("map(10, 0.75, 0.5)"), 65.0);
  // The intrinsic starts from 0, so a map that does not exist reads as 0.
  EXPECT_DOUBLE_EQ(expression("map(11, 0.5, 0.5) + 4"), 4.0);
}

TEST_F(Tables, InvalidMapsEndTheRun) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The message header names no command: *MAP has no name of its own.
      {"*MAP\n9, 1, 2\n0, 1\n", "at line 2,2 in file deck.k\n Invalid value \\(1\\)"},
      {"*MAP\n9, 2, 0\n0, 1\n", "at line 2,3 in file deck.k\n Invalid value \\(0\\)"},
      {"*MAP\n9, 3, 3\n1, 2, 3, 4, 5, 6, 7, 8\n", "at line 4 in file deck.k\n Missing input"},
  };
  for (const auto& [deck, expected] : cases) {
    SCOPED_TRACE(deck);
    EXPECT_CONSOLE_EXIT(
        {
          parse_deck(deck);
          build_map_store();
        },
        expected);
  }
}

// ------------------------------------------------------------ fuser

TEST_F(Tables, Fuser) {
  // Node 4 moves along x at 2.5.
  db_extend_long("ip_node_u2i", 1, 4, "i");
  db_extend_long("ip_node_velo", 1, 3, "r");
  db_extend_long("ip_node_coord", 1, 3, "r");
  pool_i[ip_node_u2i + 3] = 1;
  pool_r[ip_node_velo] = 2.5;
  model_counts.max_node_id = 4;
  model_counts.node_count = 1;
  const double args[3] = {4.0, 3.0, 2.0};
  EXPECT_EQ(fuser_value(1, args), 4.0);
  EXPECT_EQ(fuser_value(2, args), 15.0);
  EXPECT_EQ(fuser_value(3, args), 0.0);
  // The intrinsic gives 0 before the run and the helper's answer during it.
  EXPECT_EQ(expression("fuser(2, 4, 3, 2)"), 0.0);
  expression_run_state.model_phase = 0;
  EXPECT_EQ(expression("fuser(2, 4, 3, 2)"), 15.0);
  EXPECT_EQ(expression("-fuser(1, 7)"), -7.0);
}

}  // namespace
