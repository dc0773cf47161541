// Curves, functions, tables and maps as a user meets them: small decks of
// tests/decks/expressions run through the executable, checked on the report,
// the function files and the history files of the run.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;

class FunctionDeck : public quentar_test::RunFolder {
 protected:
  // Runs a deck of tests/decks/expressions and expects a normal end.
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("expressions", deck) + "'"); }

  // A history or function file with its rows at times after 0.
  History rows_after_start(const std::string& name, std::size_t at_least) const {
    History h = quentar_test::read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    std::erase_if(h.rows, [](const std::vector<double>& r) { return !(r[0] > 0.0); });
    EXPECT_GE(h.rows.size(), at_least) << name;
    return h;
  }
};

TEST_F(FunctionDeck, EveryExpressionCommandSetsUpAndRuns) {
  run("all_expression_commands.k");
  const std::string report = file("quentar.info");
  const std::string label = "  Table data:" + std::string(17, ' ');
  for (const std::string& line :
       {std::string("[ TABLES ]\n\n  TABLE ID                    5\n  TITLE                       two rows\n"),
        label + "1.0000E+00  2.0000E+00  3.0000E+00\n" + std::string(30, ' ') + "4.0000E+00  5.0000E+00  6.0000E+00\n",
        std::string("  FUNCTION ID                 14\n  TITLE                       position field\n"
                    "  Type                        field\n"),
        // A bracketed expression in a title; the parameters of the deck.
        std::string("  CURVE ID                    1\n  TITLE                       ramp to 2\n"),
        std::string("  size                        0.01"), std::string("  scale                       2"),
        std::string("  row                         2")}) {
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
  }
  // During the run the table and the map are read from their stores:
  // table(5, 2, 3) + 10 map(9, 0.5, 0.5) = 6 + 10 * 1.5.
  for (const auto& r : rows_after_start("function_000020.out", 3).rows) EXPECT_EQ(r[1], 21.0) << "t = " << r[0];
  // The ramp curve gets its file; the curve listed by *OUTPUT_USER does not.
  EXPECT_NE(file("curve_000001.out"), "");
  EXPECT_EQ(file("curve_000002.out"), "");
}

TEST_F(FunctionDeck, FunctionsOfTimeSeeTheTimeAndTimeStepOfTheRun) {
  run("time_functions.k");
  struct Case {
    const char* file;
    std::function<double(double t, double dt)> value;
  };
  const std::vector<Case> cases = {
      {"function_000001.out", [](double t, double) { return 1.0 + 1000.0 * t; }},
      {"function_000002.out", [](double, double dt) { return dt; }},
      {"function_000003.out", [](double t, double) { return std::sin(1e5 * t); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A row at every step: the time step is the distance to the row before.
    const History h = rows_after_start(c.file, 5);
    double before = 0.0;
    for (const auto& r : h.rows) {
      const double expected = c.value(r[0], r[0] - before);
      EXPECT_NEAR(r[1], expected, 1e-4 * std::abs(expected)) << "t = " << r[0];
      before = r[0];
    }
  }
}

TEST_F(FunctionDeck, NodeFunctionsReadTheInitialCoordinates) {
  // x velocity 1000 X + 2000 Y at the initial coordinates of the node: an
  // initial velocity (the row at time 0) and a prescribed velocity (every
  // row after it; the current coordinates would give 0.1 % more by the end).
  struct Case {
    const char* deck;
    bool at_start;
    std::vector<std::pair<int, double>> velocities;
  };
  const std::vector<Case> cases = {
      {"initial_velocity_function.k", true, {{1, 0.0}, {2, 1.0}, {3, 3.0}}},
      {"bc_motion_initial_coordinates.k", false, {{2, 1.0}, {3, 3.0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    run(c.deck);
    const History nodes = quentar_test::read_history(folder_ / "node.out");
    ASSERT_EQ(nodes.problems, "");
    const int vx = nodes.column("X-velocity");
    for (const auto& [node, velocity] : c.velocities) {
      std::size_t checked = 0;
      for (const auto& r : nodes.rows_of("Node id", node)) {
        if ((r[0] == 0.0) != c.at_start) continue;
        EXPECT_NEAR(r[vx], velocity, 1e-5) << "node " << node << " t = " << r[0];
        ++checked;
      }
      EXPECT_GE(checked, c.at_start ? 1u : 5u) << "node " << node;
    }
  }
}

TEST_F(FunctionDeck, FieldFunctionGivesEachIntegrationPointItsOwnValue) {
  run("field_function_yield.k");
  const History elements = rows_after_start("element.out", 8);
  const int sxx = elements.column("Stress XX");
  const int plastic = elements.column("Plastic strain");
  const int point = elements.column("Integration point id");
  // The last output: the eight points of the yielded cube.
  const std::vector<std::vector<double>> last(elements.rows.end() - 8, elements.rows.end());
  for (const auto& r : last) {
    const int p = static_cast<int>(std::lround(r[point]));
    SCOPED_TRACE("point " + std::to_string(p));
    // Points follow the corner order: 2, 3, 6 and 7 lie on the x = 1 mm side.
    const bool far_side = p == 2 || p == 3 || p == 6 || p == 7;
    const double x = 0.5e-3 * (1.0 + (far_side ? 1.0 : -1.0) / std::sqrt(3.0));
    const double yield = 1e8 * (1.0 + 1000.0 * x);
    const double* s = &r[sxx];
    const double mises =
        std::sqrt(0.5 * ((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) + (s[2] - s[0]) * (s[2] - s[0])) +
                  3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
    EXPECT_GT(r[plastic], 0.0);
    EXPECT_NEAR(mises, yield, 2e-3 * yield);
  }
}

}  // namespace

namespace {

// "~if" and "~else_if" conditions of a repeat counter: comparisons of two
// values, joined with "&" and "|"; a comparison that arithmetic would
// combine is refused with the line and a caret.
TEST_F(FunctionDeck, RepeatConditionsKeepTheCyclesTheyName) {
  run("repeat_conditions.k");
  const std::string report = file("quentar.info");
  EXPECT_NE(report.find("[ NUMBER OF NODES ]\n\n  17\n"), std::string::npos) << report;

  std::ifstream in(quentar_test::deck_path("expressions", "repeat_conditions.k"));
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  expect_input_error(deck, {{"\n~if r1 > 2 & r1 < 5\n", "\n~if (r1 > 2)*(r1 < 5)\n"}},
                     " Invalid condition: compare two values with = == != <> < <= > >=, join comparisons with & or |\n"
                     "\n  (r1 > 2)*(r1 < 5)\n      ^");
  EXPECT_NE(file("quentar.err").find("#variant.k#15#Invalid condition"), std::string::npos) << file("quentar.err");
}

}  // namespace

// A data-line expression is evaluated once, so a division by zero or the
// logarithm of a value <= 0 there has no number to give: the evaluator's 0
// would stand in silently. Every command's fields take the same path.
TEST_F(FunctionDeck, DataLineValueWithoutANumberIsAnInputError) {
  run("data_line_values.k");
  const std::string report = file("quentar.info");
  EXPECT_NE(report.find("  Termination time            2.0000E-06\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  Time step scale factor      0.45\n"), std::string::npos) << report;

  std::ifstream in(quentar_test::deck_path("expressions", "data_line_values.k"));
  const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  struct Case {
    const char* from;
    const char* to;
    const char* where;
  };
  // Real fields, integer fields (a value rounded to an ID or a switch) and
  // the lines of the preprocessor alike; the element lines name the line
  // alone (the name of their command is another test's business).
  for (const Case& c : {Case{"[0.9/2]", "[1/0]", "Error in command *TIME at line 25,2"},
                        Case{"[0.9/2]", "[log(0)]", "Error in command *TIME at line 25,2"},
                        Case{"[0.9/2]", "[log10(0.5-1)]", "Error in command *TIME at line 25,2"},
                        Case{"[1.0e-6*2]", "[1.0e-6/(2-2)]", "Error in command *TIME at line 25,1"},
                        Case{"[2e-6/2]", "[2e-6/0]", "Error in command *OUTPUT at line 23,1"},
                        Case{"[0.004/4]", "[0.004/(4-4)]", "Error in command *NODE at line 6,2"},
                        Case{"[7800.0*log(exp(1))]", "[7800.0*log(0)]", "Error in command *MAT_ELASTIC at line 16,2"},
                        Case{"[0.9/2]\n", "[0.9/2], 0, 0, 0, [log(0)]\n", "Error in command *TIME at line 25,6"},
                        Case{"[0.9/2]\n", "[0.9/2], 0, 0, 0, [1/0]\n", "Error in command *TIME at line 25,6"},
                        Case{"*PART\n1, 1\n", "*PART\n1, [1+1/0]\n", "Error in command *PART at line 18,2"},
                        Case{"*PART\n1, 1\n", "*PART\n1, [1+log(0)]\n", "Error in command *PART at line 18,2"},
                        Case{"\n1, [7800.0", "\n[1+log(0)], [7800.0", "Error in command *MAT_ELASTIC at line 16,1"},
                        Case{"\n0, 7, 1.0,", "\n[0+log(0)], 7, 1.0,", "Error in command *INITIAL_VELOCITY at line 20,1"},
                        Case{"\n0, 7, 1.0,", "\n0, [7+log(0)], 1.0,", "Error in command *INITIAL_VELOCITY at line 20,2"},
                        Case{"\n1, 1, 1, 2,", "\n[1+log(0)], 1, 1, 2,", " at line 14,1 in file variant.k"},
                        Case{"\n1, 1, 1, 2,", "\n1, 1, 1, [2/0],", " at line 14,4 in file variant.k"},
                        Case{"*OUTPUT\n", "~repeat 1/0\n~end_repeat\n*OUTPUT\n", " at line 22 in file variant.k"},
                        Case{"*OUTPUT\n", "~repeat [log(0)]\n~end_repeat\n*OUTPUT\n", " at line 22 in file variant.k"},
                        Case{"*OUTPUT\n", "~if 1/0 < 1\n~end_if\n*OUTPUT\n", " at line 22 in file variant.k"},
                        Case{"*OUTPUT\n", "~if log(0)\n~end_if\n*OUTPUT\n", " at line 22 in file variant.k"}}) {
    SCOPED_TRACE(c.to);
    expect_input_error(deck, {{c.from, c.to}}, c.where);
    expect_input_error(deck, {{c.from, c.to}}, " Invalid expression\n");
  }
  // A sound count and condition are taken.
  std::string sound = deck;
  sound.replace(sound.find("*OUTPUT\n"), 8, "~if 1/2 < 1\n~end_if\n~repeat 2/2\n~end_repeat\n*OUTPUT\n");
  std::ofstream(folder_ / "sound.k") << sound;
  EXPECT_EQ(quentar_test::run_quentar("i=sound.k", folder_).status, 0);
  // A parameter's value is taken once as well.
  std::string with_parameter = deck;
  with_parameter.replace(with_parameter.find("*UNIT_SYSTEM\nSI\n"), 16, "*UNIT_SYSTEM\nSI\n*PARAMETER\nq = log(0)\n");
  std::ofstream(folder_ / "parameter.k") << with_parameter;
  const quentar_test::RunResult r = quentar_test::run_quentar("i=parameter.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Error in command *PARAMETER near line 5 in file parameter.k\n q = log(0)"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find(" The expression has no value"), std::string::npos) << r.output;
}
