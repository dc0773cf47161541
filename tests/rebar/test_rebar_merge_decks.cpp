// Rebar lines edited by "*MERGE_DUPLICATED_NODES" and "*REFINE", run
// through the executable: the bars of the result database's model record,
// the nodes' positions, the mass that the merge moves or the refinement
// spreads (a node pushed along z moves by F t^2 / 2m), the energy balance,
// and the input errors of both commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/persist/result_db_reader.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunResult;
using namespace result_db;

std::string deck_text(const std::string& name) {
  std::ifstream in(quentar_test::deck_path("rebar_mesh", name));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class RebarMeshRun : public quentar_test::RunFolder {
 protected:
  RunResult run_text(const std::string& text) const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
  // Bars of the main file's record 1029: part ID, first and second node ID.
  std::vector<std::int32_t> bars() const {
    const Database d = read_main(folder_ / "quentar.qnt");
    EXPECT_EQ(d.main.error, "");
    for (const Record& r : d.main.records)
      if (r.tag() == 1029) return words_from(r, 2);
    ADD_FAILURE() << "no record 1029";
    return {};
  }
  // A node pushed along z by 10 N from rest moves as a free mass m: its
  // last row of node.out has z = F t^2 / (2 m).
  void expect_pushed_mass(int node, double m) const {
    const History h = quentar_test::read_history(folder_ / "node.out");
    EXPECT_EQ(h.problems, "");
    const auto rows = h.rows_of("Node id", node);
    ASSERT_FALSE(rows.empty());
    const double t = rows.back()[0];
    EXPECT_GT(t, 0.9e-3);
    const double expected = 10.0 * t * t / (2.0 * m);
    EXPECT_NEAR(rows.back()[static_cast<std::size_t>(h.column("Z-displacement"))], expected, 2e-3 * expected);
  }
};

// Bars 2 (part 2) ends on node 4 of part 3 instead of node 3, and node 4
// carries both halves of bar mass: it moves as 1.23307 kg, not 0.61654 kg.
TEST_F(RebarMeshRun, MergeJoinsTwoLinesAndMovesTheMass) {
  run_to_end("i='" + quentar_test::deck_path("rebar_mesh", "merge_lines.k") + "'");
  EXPECT_EQ(bars(), (std::vector<std::int32_t>{2, 1, 2, 2, 2, 4, 3, 4, 5, 3, 5, 6}));
  expect_pushed_mass(4, 0.785398 * 0.02 * 0.02 * 7850.0 * 0.5);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
  // Four threads write the same histories.
  const std::string node = file("node.out"), energy = file("energy.out");
  const RunResult again = quentar_test::run_quentar(
      "i='" + quentar_test::deck_path("rebar_mesh", "merge_lines.k") + "'", folder_, quentar_test::with_threads(4));
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(file("node.out") == node);
  EXPECT_TRUE(file("energy.out") == energy);
}

// Both selections one part set of both lines: of the coincident nodes 3
// and 4 the higher-numbered one goes, so bar 3 now starts on node 3, which
// carries both halves of bar mass.
TEST_F(RebarMeshRun, MergeWithinOneSelectionKeepsTheLowerNode) {
  std::string text = deck_text("merge_lines.k");
  auto swap = [&text](const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  swap("6, 2, 6, 3, 0.001\n", "7, 55, 7, 55, 0.001\n*SET_PART\n\"lines\"\n55\n2, 3\n");
  swap("0, 4, 3, 5, 1.0, 0, 0.0, 0.0\n", "0, 3, 3, 5, 1.0, 0, 0.0, 0.0\n");
  swap("*OUTPUT_NODE\n0, 4\n", "*OUTPUT_NODE\n0, 3\n");
  const RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bars(), (std::vector<std::int32_t>{2, 1, 2, 2, 2, 3, 3, 3, 5, 3, 5, 6}));
  expect_pushed_mass(3, 0.785398 * 0.02 * 0.02 * 7850.0 * 0.5);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
}

// Bar 7 becomes four bars of 0.25 m over new nodes 19-21 (IDs after the
// largest node ID, bars 9-11 after the largest bar ID); bar 8 stays whole;
// new node 20 carries half of bars 9 and 10.
TEST_F(RebarMeshRun, RefineSplitsBarsIntoEqualSegments) {
  run_to_end("i='" + quentar_test::deck_path("rebar_mesh", "refine_line.k") + "'");
  EXPECT_EQ(bars(), (std::vector<std::int32_t>{2, 1, 19, 3, 3, 4, 2, 19, 20, 2, 20, 21, 2, 21, 2}));
  const Database d = read_main(folder_ / "quentar.qnt");
  std::vector<std::int32_t> ids;
  for (const Record& r : d.main.records)
    if (r.tag() == 1004) ids = words_from(r, 2);
  ASSERT_EQ(ids.size(), 15u);
  const Walk s = read_state(folder_ / "quentar_0000.qnt", d.header);
  ASSERT_EQ(s.error, "");
  ASSERT_FALSE(s.records.empty());
  const Record& coord = s.records.front();
  ASSERT_EQ(coord.tag(), 1007);
  for (int k = 1; k <= 3; ++k) {
    const auto at = std::find(ids.begin(), ids.end(), 18 + k) - ids.begin();
    ASSERT_LT(at, 15);
    EXPECT_DOUBLE_EQ(coord.f64_at(52 + 24 * static_cast<std::size_t>(at)), 0.25 * k) << k;
    EXPECT_DOUBLE_EQ(coord.f64_at(60 + 24 * static_cast<std::size_t>(at)), 0.5) << k;
  }
  EXPECT_NE(file("quentar.info").find("Rebar elements              5"), std::string::npos);
  expect_pushed_mass(20, 0.785398 * 0.02 * 0.02 * 7850.0 * 0.25);
  quentar_test::expect_energy_balance_within_work(folder_, 0.03);
}

// How many bars each variant of the command leaves (the deck's two bars of
// 1 m): the count or the target length decides, the larger count of two
// commands wins, and a bar with a node outside the geometry stays whole.
TEST_F(RebarMeshRun, RefineCountFollowsTheCommands) {
  struct RefineCase {
    const char* name;
    const char* lines;  // replace the deck's "*REFINE" data line
    std::size_t bars;
  };
  const char* box = "*GEOMETRY_BOX\n\"box\"\n5, 0\n";
  const std::string inside = std::string(box) + "-1.0, 0.0, 0.0, 2.0, 0.6, 1.0\n";
  const std::string half = std::string(box) + "-1.0, 0.0, 0.0, 0.5, 0.6, 1.0\n";
  const std::string two = "6, 2, 3, 0, 0, 0.0, 0.0, 0\n*REFINE\n6, 2, 5, 0, 0, 0.0, 0.0, 0\n";
  const std::string in_box = "6, 2, 4, 5, 0, 0.0, 0.0, 0\n" + inside;
  const std::string half_box = "6, 2, 4, 5, 0, 0.0, 0.0, 0\n" + half;
  const RefineCase cases[] = {
      {"length longer than the bar", "6, 2, 4, 0, 0, 2.0, 0.0, 0\n", 2},
      {"length 0.3 under a count of 10", "6, 2, 10, 0, 0, 0.3, 0.0, 0\n", 4},
      {"two commands", two.c_str(), 6},
      {"both nodes in the box", in_box.c_str(), 5},
      {"one node in the box", half_box.c_str(), 2},
      {"every part", "100, 0, 2, 0, 0, 0.0, 0.0, 0\n", 4},
  };
  for (const RefineCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = deck_text("refine_line.k");
    const std::string from = "6, 2, 4, 0, 0, 0.0, 0.0, 0\n";
    text.replace(text.find(from), from.size(), c.lines);
    // Without the push on node 20, which not every variant creates.
    const std::size_t push = text.find("*LOAD_FORCE"), yield = text.find("*CURVE\n\"bar yield stress\"");
    text.erase(push, yield - push);
    const RunResult r = run_text(text);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(bars().size(), 3 * c.bars);
  }
}

// Both commands with a bad field end the run with status 1 naming the
// message; nothing runs.
TEST_F(RebarMeshRun, BadMergeAndRefineFieldsAreInputErrors) {
  struct ErrorCase {
    const char* name;
    const char* deck;
    const char* from;  // the command's data line as the deck has it
    const char* to;
    const char* message;
  };
  const char* merge = "6, 2, 6, 3, 0.001\n";
  const char* refine = "6, 2, 4, 0, 0, 0.0, 0.0, 0\n";
  const ErrorCase cases[] = {
      {"merge type", "merge_lines.k", merge, "5, 2, 6, 3, 0.001\n", "Invalid entity type"},
      {"merge part", "merge_lines.k", merge, "6, 9, 6, 3, 0.001\n", "Invalid part ID"},
      {"merge set", "merge_lines.k", merge, "6, 2, 7, 44, 0.001\n", "Invalid part set ID"},
      {"merge tolerance", "merge_lines.k", merge, "6, 2, 6, 3, -0.001\n", "Too small tolerance"},
      // A far free node widens the merge cells so that the tolerance may
      // exceed a bar's length.
      {"merge into one bar", "merge_lines.k", merge,
       "7, 55, 7, 55, 0.6\n*SET_PART\n\"lines\"\n55\n2, 3\n*NODE\n99, 50.0, 50.0, 50.0\n", "merge into one node"},
      {"refine type", "refine_line.k", refine, "3, 2, 4, 0, 0, 0.0, 0.0, 0\n", "Invalid entity type"},
      {"refine part", "refine_line.k", refine, "6, 9, 4, 0, 0, 0.0, 0.0, 0\n", "Invalid part ID"},
      {"refine set", "refine_line.k", refine, "7, 44, 4, 0, 0, 0.0, 0.0, 0\n", "Invalid part set ID"},
      {"refine geometry", "refine_line.k", refine, "6, 2, 4, 12, 0, 0.0, 0.0, 0\n", "Invalid geometry ID"},
      {"refine count", "refine_line.k", refine, "6, 2, -4, 0, 0, 0.0, 0.0, 0\n", "Invalid value"},
      {"refine length", "refine_line.k", refine, "6, 2, 4, 0, 0, -0.1, 0.0, 0\n", "Invalid value"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = deck_text(c.deck);
    const std::size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(c.from).size(), c.to);
    const RunResult r = run_text(text);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Termination at time"), std::string::npos);
  }
}

}  // namespace
