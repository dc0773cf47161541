// "*MERGE" decks run through the executable: the "[ MERGE DEFINITIONS ]"
// table and the title table of merge.out, the input errors of the
// definitions, two blocks tied across a plane that move as one, and a tie
// that releases at its failure force.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::RunFolder;
using quentar_test::RunResult;

using MergeRuns = RunFolder;

std::string deck_text(const std::string& name) {
  std::ifstream in(quentar_test::deck_path("merge", name));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The two-block deck with its "*MERGE" command (up to "*FUNCTION")
// replaced by `merges`.
std::string two_blocks_with(const std::string& merges) {
  const std::string deck = deck_text("two_blocks.k");
  const std::size_t from = deck.find("\n*MERGE") + 1;
  const std::size_t to = deck.find("\n*FUNCTION") + 1;
  return deck.substr(0, from) + merges + deck.substr(to);
}

// `count` lines of a text from the first line that starts with `first`.
std::string lines_from(const std::string& text, const std::string& first, int count) {
  std::size_t at = text.find("\n" + first);
  if (at == std::string::npos) return "";
  ++at;
  std::size_t end = at;
  for (int k = 0; k < count && end != std::string::npos; ++k) end = text.find('\n', end + 1);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
}

class MergeDeck : public RunFolder {
 protected:
  RunResult run_text(const std::string& text) const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
};

TEST_F(MergeRuns, ReportTableAndTitleTableOfMergeOut) {
  const RunResult r = run_deck("merge", "two_blocks.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_from(file("quentar.info"), "[ MERGE DEFINITIONS ]", 11),
            "[ MERGE DEFINITIONS ]\n"
            "\n"
            "  COMMAND ID                  1\n"
            "  TITLE                       glued plane\n"
            "  Slave type                  Part\n"
            "  Slave ID                    2\n"
            "  Master type                 Part\n"
            "  Master ID                   1\n"
            "  Tolerance                   0.00001\n"
            "  Number of merged nodes      4\n"
            "\n");
  const std::string rule = "#----------------------------------------------------------------------------------|--------|\n";
  const std::string merge_out = file("merge.out");
  const std::string table = rule + "#                                      title                                       |   id   |\n" +
                            rule + "#%glued plane (1)                                                                          1\n#\n";
  EXPECT_EQ(merge_out.substr(0, table.size()), table);
}

TEST_F(MergeRuns, BlocksMergedAcrossAPlaneMoveAsOne) {
  const RunResult r = run_deck("merge", "two_blocks.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const History nodes = quentar_test::read_history(folder_ / "node.out");
  ASSERT_EQ(nodes.problems, "");
  const int dz = nodes.column("Z-displacement");
  ASSERT_GE(dz, 0);
  // Master node 5 / slave node 11 and master node 7 / slave node 13 share
  // every written value; the upper block (node 17) is carried along.
  for (const auto& [master, slave] : {std::pair{5, 11}, std::pair{7, 13}}) {
    const auto m = nodes.rows_of("Node id", master);
    const auto s = nodes.rows_of("Node id", slave);
    ASSERT_EQ(m.size(), s.size());
    ASSERT_GE(m.size(), 10u);
    for (std::size_t i = 0; i < m.size(); ++i)
      for (std::size_t c = 2; c <= 10; ++c)  // coordinates, displacements, velocities
        EXPECT_LE(std::fabs(m[i][c] - s[i][c]), 1e-9 * std::fabs(m.back()[static_cast<std::size_t>(dz)]))
            << "row " << i << " column " << c;
    EXPECT_GT(m.back()[static_cast<std::size_t>(dz)], 5e-5);
  }
  const auto top = nodes.rows_of("Node id", 17);
  EXPECT_GT(top.back()[static_cast<std::size_t>(dz)], 5e-5);
}

TEST_F(MergeRuns, ForceFailureReleasesAtTheFailureForceAndTheHalvesSeparate) {
  const RunResult r = run_deck("merge", "pulled_apart.k");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  for (const char* node : {"11", "12", "13", "14"})
    EXPECT_NE(info.find(std::string("Releasing merged node       ") + node + " at time   0.110E-05"), std::string::npos)
        << node;
  EXPECT_EQ(info.find("Releasing merged node        1"), std::string::npos);
  // The row after a check carries that check's tie force: below 3000 N
  // until the check that releases (time 1.1e-6), then at 3000 N or more,
  // then nothing once the ties are gone.
  const History merge = quentar_test::read_history(folder_ / "merge.out");
  ASSERT_EQ(merge.problems, "");
  const int force = merge.column("Total force");
  ASSERT_GE(force, 0);
  const auto rows = merge.rows_of("Merge interface id", 1);
  ASSERT_GE(rows.size(), 5u);
  bool released = false;
  for (const auto& row : rows) {
    const double f = row[static_cast<std::size_t>(force)];
    if (released) {
      EXPECT_EQ(f, 0.0) << row[0];
    } else if (f >= 3000.0) {
      EXPECT_LT(f, 3000.0 * 1.1) << row[0];
      released = true;
    }
  }
  EXPECT_TRUE(released);
  const History nodes = quentar_test::read_history(folder_ / "node.out");
  const int z = nodes.column("Z-coordinate");
  const auto lower = nodes.rows_of("Node id", 5), upper = nodes.rows_of("Node id", 11);
  ASSERT_FALSE(lower.empty());
  ASSERT_EQ(lower.size(), upper.size());
  EXPECT_GT(upper.back()[static_cast<std::size_t>(z)] - lower.back()[static_cast<std::size_t>(z)], 5e-6);
}

TEST_F(MergeDeck, GeneratedTitlesAndTotalLine) {
  // Two untitled commands: the titles are built from the entity types and
  // IDs; two definitions add the TOTAL line.
  const RunResult r = run_text(two_blocks_with(
      "*SET_PART\n\"lower\"\n5\n1\n*MERGE\n         6         2         7         5     1e-05\n"
      "*MERGE\n         1         3         6         1     1e-05\n*SET_NODE\n\"slave nodes\"\n3\n11, 12\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string merge_out = file("merge.out");
  EXPECT_NE(merge_out.find("#%Slave P2 - Master PS5 (1)  "), std::string::npos) << merge_out;
  EXPECT_NE(merge_out.find("#%3 - Master P1 (2)  "), std::string::npos) << merge_out;
  // "#%", the title in 80 columns, the number in 10.
  EXPECT_NE(merge_out.find("#%TOTAL" + std::string(75 + 9, ' ') + "0\n#\n"), std::string::npos) << merge_out;
}

TEST_F(MergeDeck, InputErrorsOfTheDefinitions) {
  struct Case {
    const char* line;
    const char* text;
  };
  const Case cases[] = {
      {"         6         2         6         1    -1e-05", "Negative tolerance in merge command with ID"},
      {"         6         2         6         1     1e-05         9", "Invalid failure ID"},
      {"         6         9         6         1     1e-05", "Invalid part ID"},
      {"         7         9         6         1     1e-05", "Invalid part set ID"},
      {"         1         9         6         1     1e-05", "Invalid node set ID"},
      {"         4         2         6         1     1e-05", "Invalid entity type"},
      {"         6         2         6         1     1e-05         0         8", "Invalid geometry ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RunResult r = run_text(two_blocks_with(std::string("*MERGE\n") + c.line + "\n"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
  }
}

TEST_F(MergeDeck, GeometryFilterKeepsSlaveFacesWithEveryCornerInside) {
  // Slave faces of part 2 restricted by geometry 4: only a face whose four
  // corners all lie in the box is kept, whichever corner is tested last.
  struct Case {
    const char* box;
    int merged;
  };
  const Case cases[] = {
      {"-1, -1, 0.005, 1, 1, 0.015", 4},             // the whole bottom face of the upper block
      {"-0.001, 0.009, 0.005, 0.001, 0.011, 0.015", 0},  // corner node 14 alone
      {"0.009, -0.001, 0.005, 0.011, 0.001, 0.015", 0},  // corner node 12 alone
      {"-1, -1, 0.005, 1, 0.005, 0.015", 0},         // nodes 11 and 12
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    const RunResult r = run_text(two_blocks_with(std::string("*GEOMETRY_BOX\n4, 0\n") + c.box +
                                                 "\n\n*MERGE\n\"filtered\"\n6, 2, 6, 1, 1e-05, 0, 4\n"));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string block = lines_from(file("quentar.info"), "  COMMAND ID", 10);
    EXPECT_NE(block.find("  Number of merged nodes      " + std::to_string(c.merged) + "\n"), std::string::npos) << block;
    EXPECT_NE(block.find(" Geometry ID                  4\n"), std::string::npos) << block;
  }
}

TEST_F(MergeDeck, FailureLinesOfTheReport) {
  const RunResult r = run_text(two_blocks_with(
      "*MERGE\n\"cohesive plane\"\n6, 2, 6, 1, 1e-05, 7\n*MERGE_FAILURE_COHESIVE\n7, 2e8, 1e8, 300.0, 600.0, 0.0, 0.0\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_from(file("quentar.info"), "  Number of merged nodes", 9),
            "  Number of merged nodes      4\n"
            "  Failure ID                  7\n"
            "  Failure type                1\n"
            "  sig_fail                    2.0000E+08\n"
            "  tau_fail                    1.0000E+08\n"
            "  GI                          300.\n"
            "  GII                         600.\n"
            "  Reference length            0.\n"
            "\n");
}

TEST_F(MergeDeck, CohesiveFailureOfASlaveWithoutFacesIsAnInputError) {
  // Node-set slaves have no slave faces and so no tributary area, by which
  // the cohesive traction divides.
  const RunResult r = run_text(two_blocks_with(
      "*SET_NODE\n\"slaves\"\n3\n11, 12, 13, 14\n*MERGE\n1, 3, 6, 1, 1e-05, 7\n"
      "*MERGE_FAILURE_COHESIVE\n7, 2e8, 1e8, 300.0, 600.0, 0.0, 0.0\n"));
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Value must be larger than 0"), std::string::npos) << r.output;
}

TEST_F(MergeDeck, NodeToFaceLinesFormTheAutomaticMerge) {
  // Node 11 alone is tied to the top face of the lower block: it follows
  // node 5, while node 13 (free) is left behind by the push.
  const RunResult r = run_text(two_blocks_with("*MERGE_NODE_TO_FACE\n11, 5, 6, 7, 8\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_from(file("quentar.info"), "[ MERGE DEFINITIONS ]", 5),
            "[ MERGE DEFINITIONS ]\n\n  COMMAND ID                  1\n  TITLE                       automatic merge\n\n");
  const History nodes = quentar_test::read_history(folder_ / "node.out");
  const int z = nodes.column("Z-displacement");
  const auto n5 = nodes.rows_of("Node id", 5), n11 = nodes.rows_of("Node id", 11), n13 = nodes.rows_of("Node id", 13);
  ASSERT_FALSE(n5.empty());
  EXPECT_EQ(n11.back()[static_cast<std::size_t>(z)], n5.back()[static_cast<std::size_t>(z)]);
  EXPECT_LT(n13.back()[static_cast<std::size_t>(z)], 0.5 * n5.back()[static_cast<std::size_t>(z)]);
}

TEST_F(MergeDeck, NodeToFaceLinesThatCannotTieAreNamed) {
  // An unknown node or corner and corners that are no face end the run at
  // the line; a node too far from its face is listed with the untied slave
  // nodes and the run goes on.
  const struct {
    const char* line;
    std::string text;
  } refused[] = {
      {"99, 5, 6, 7, 8", "*MERGE_NODE_TO_FACE at line 33,1 in file deck.k\n Invalid node ID\n"},
      {"11, 5, 6, 7, 98", "*MERGE_NODE_TO_FACE at line 33,5 in file deck.k\n Invalid node ID\n"},
      {"11, 5, 6, 15, 16",
       "*MERGE_NODE_TO_FACE at line 33 in file deck.k\n *MERGE_NODE_TO_FACE corner nodes are no face of an element\n"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.line);
    const RunResult r = run_text(two_blocks_with(std::string("*MERGE_NODE_TO_FACE\n") + c.line + "\n"));
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.text), std::string::npos) << r.output;
  }
  // Node 15, 1 cm above the face, is left free and named: the upper block
  // keeps its energy apart and the run's energy stays balanced.
  const RunResult r = run_text(two_blocks_with("*MERGE_NODE_TO_FACE\n15, 5, 6, 7, 8\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Slave nodes in *MERGE without a master face, see quentar.info"), std::string::npos)
      << r.output;
  EXPECT_EQ(lines_from(file("quentar.info"), "  Untied slave nodes", 2), "  Untied slave nodes          1\n        15\n");
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

// The records of an unformatted file: each with its 4-byte length before
// and after.
std::vector<std::string> binary_records(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> records;
  std::int32_t length = 0;
  while (in.read(reinterpret_cast<char*>(&length), 4) && length >= 0) {
    std::string record(static_cast<std::size_t>(length), '\0');
    in.read(record.data(), length);
    in.read(reinterpret_cast<char*>(&length), 4);
    records.push_back(record);
  }
  return records;
}

template <typename T>
T value_at(const std::string& record, std::size_t k) {
  T v{};
  std::memcpy(&v, record.data() + 4 * k, 4);
  return v;
}

TEST_F(MergeRuns, TiedNodesLighterThanTheirTargetLowerTheStepFactorOfTheirElement) {
  // The edge nodes of the tetrahedron's bottom face (5.7237e-5 kg each) are
  // tied to corners of the light block (785e-6 / 8 kg each) with mass shares
  // summing to 1: ratio 1.7144 against the target 8 of edge nodes, excess
  // 6.2856, factor 1 / (1 + 0.3 x 6.2856) and a reduction of
  // (1 - sqrt(factor)) x 100 = 41.13 % for element 2; the block is not listed.
  const RunResult r = run_deck("merge", "tet_on_block.k");
  ASSERT_EQ(r.status, 0) << r.output;
  std::vector<std::int32_t> ids;
  std::vector<float> percent;
  for (const std::string& record : binary_records(folder_ / "quentar.bnfo")) {
    const std::size_t n = record.size() / 4;
    if (n < 2) continue;
    if (value_at<std::int32_t>(record, 0) == 4003)
      for (std::size_t k = 2; k < n; ++k) ids.push_back(value_at<std::int32_t>(record, k));
    if (value_at<std::int32_t>(record, 0) == 4004)
      for (std::size_t k = 2; k < n; ++k) percent.push_back(value_at<float>(record, k));
  }
  ASSERT_EQ(ids, std::vector<std::int32_t>{2});
  ASSERT_EQ(percent.size(), 1u);
  const double ratio = (785e-6 / 8.0) / 5.7237e-5;
  const double factor = 1.0 / (1.0 + 0.3 * (8.0 - ratio));
  EXPECT_NEAR(percent[0], (1.0 - std::sqrt(factor)) * 100.0, 0.01);
}

TEST_F(MergeDeck, PenaltyMergeHoldsItsNodesBySprings) {
  // Penalty flag 1: the four slave nodes are held by merge springs, which
  // the report counts as merged nodes, and the upper block is carried along.
  const RunResult r = run_text(two_blocks_with("*MERGE\n\"springs\"\n6, 2, 6, 1, 1e-05, 0, 0, 1\n"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(file("quentar.info").find("  Number of merged nodes      4\n"), std::string::npos);
  const History nodes = quentar_test::read_history(folder_ / "node.out");
  const int z = nodes.column("Z-displacement");
  const auto n5 = nodes.rows_of("Node id", 5), n11 = nodes.rows_of("Node id", 11);
  ASSERT_FALSE(n11.empty());
  EXPECT_GT(n11.back()[static_cast<std::size_t>(z)], 0.2 * n5.back()[static_cast<std::size_t>(z)]);
}

TEST_F(MergeDeck, RigidSlavePartSwitchesToPenaltyOnce) {
  // Two rigid slave parts in one constraint-based command: one log block,
  // the attention line, and the ties become springs.
  std::string deck = two_blocks_with("*SET_PART\n\"slaves\"\n5\n2, 3\n*MERGE\n\"rigid\"\n7, 5, 6, 1, 1e-05\n");
  const std::size_t part = deck.find("*PART\n2, 1\n");
  ASSERT_NE(part, std::string::npos);
  deck.replace(part, std::string("*PART\n2, 1\n").size(), "*PART\n2, 2\n*PART\n3, 2\n*MAT_RIGID\n2, 7850, 210e9, 0.3\n");
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Rigid slave part in constraint based *MERGE"), std::string::npos) << r.output;
  const std::string att = file("quentar.att");
  const std::string line = "Rigid slave part in *MERGE, shifting to penatly based method";
  ASSERT_NE(att.find(line), std::string::npos) << att;
  EXPECT_EQ(att.find(line, att.find(line) + 1), std::string::npos) << att;
  EXPECT_NE(att.find("  merge command id:    1"), std::string::npos) << att;
  EXPECT_NE(att.find("  part id:             2"), std::string::npos) << att;
  EXPECT_NE(file("quentar.info").find("  Number of merged nodes      4\n"), std::string::npos);
}

TEST_F(MergeDeck, ReleasingSomeNodesLeavesTheTiesOfOthers) {
  // Nodes 11 and 12 are tied by a definition that fails at 1000 N, nodes 13
  // and 14 by one that never fails: after the release 11 leaves node 5,
  // while 13 still moves with node 7.
  std::string deck = deck_text("pulled_apart.k");
  const std::size_t from = deck.find("\n*MERGE\n") + 1, to = deck.find("\n*FUNCTION") + 1;
  deck = deck.substr(0, from) +
         "*SET_NODE\n\"breaking\"\n3\n11, 12\n*SET_NODE\n\"holding\"\n4\n13, 14\n"
         "*MERGE\n1, 3, 6, 1, 1e-05, 1\n*MERGE\n1, 4, 6, 1, 1e-05\n*MERGE_FAILURE_FORCE\n1, 1000.0, 0.0, 0.0\n" +
         deck.substr(to);
  deck.insert(deck.find("\n*OUTPUT\n") + 1, "*OUTPUT_NODE\n0, 7\n*OUTPUT_NODE\n0, 13\n");
  const RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("Releasing merged node       11"), std::string::npos);
  EXPECT_EQ(info.find("Releasing merged node       13"), std::string::npos);
  const History nodes = quentar_test::read_history(folder_ / "node.out");
  const int z = nodes.column("Z-coordinate");
  const auto n5 = nodes.rows_of("Node id", 5), n11 = nodes.rows_of("Node id", 11);
  const auto n7 = nodes.rows_of("Node id", 7), n13 = nodes.rows_of("Node id", 13);
  ASSERT_FALSE(n13.empty());
  ASSERT_EQ(n7.size(), n13.size());
  EXPECT_GT(n11.back()[static_cast<std::size_t>(z)] - n5.back()[static_cast<std::size_t>(z)], 1e-6);
  for (std::size_t i = 0; i < n7.size(); ++i)
    EXPECT_EQ(n13[i][static_cast<std::size_t>(z)], n7[i][static_cast<std::size_t>(z)]) << n7[i][0];
}

TEST_F(MergeRuns, UntiedSlaveNodesAreListedAndCounted) {
  // The top nodes of the upper block are slave nodes (on its external
  // faces) with no master face near them.
  const RunResult r = run_deck("merge", "two_blocks.k");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(lines_from(file("quentar.info"), "  Untied slave nodes", 3),
            "  Untied slave nodes          4\n        15        16        17        18\n\n");
  EXPECT_NE(r.output.find("Attention:\n  Slave nodes in *MERGE without a master face, see quentar.info"), std::string::npos)
      << r.output;
}

TEST_F(MergeRuns, RestartedRunContinuesTheReleasedTies) {
  // The dump at 5 microseconds holds the released ties: the continued rows
  // of merge.out and node.out are the last rows of the uninterrupted run.
  ASSERT_EQ(run_deck("merge", "pulled_apart.k").status, 0);
  const std::string merge_before = file("merge.out"), nodes_before = file("node.out");
  const RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const auto& [name, before] : {std::pair{"merge.out", merge_before}, std::pair{"node.out", nodes_before}}) {
    SCOPED_TRACE(name);
    const std::string after = file(name);
    ASSERT_EQ(after.compare(0, before.size(), before), 0);
    const std::string continued = after.substr(before.size());
    ASSERT_FALSE(continued.empty());
    const std::size_t from = before.find(continued.substr(0, continued.find('\n') + 1));
    ASSERT_NE(from, std::string::npos);
    EXPECT_EQ(before.substr(from), continued);
  }
}

}  // namespace
