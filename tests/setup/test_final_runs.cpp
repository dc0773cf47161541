// The quentar executable through the whole set-up on the command files of
// tests/decks/final.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tests/support/quentar_run.h"

namespace {

class QuentarFinalRun : public quentar_test::RunFolder {
 protected:
  // Runs quentar on a deck of tests/decks/final; returns the exit status.
  int run(const std::string& deck, const std::string& options, std::string& output) const {
    const quentar_test::RunResult result = run_deck("final", deck, options);
    output += result.output;
    return result.status;
  }
};

TEST_F(QuentarFinalRun, SetUpOnlyRunGoesThroughTheWholeSetUpAndEndsWithTheCounts) {
  std::string output;
  EXPECT_EQ(run("cube_outputs.k", "m=6", output), 0) << output;
  const std::string info = file("quentar.info");
  const std::size_t velocities = info.find("[ INITIAL VELOCITIES ]");
  const std::size_t parts = info.find("[ PART DATA ]");
  const std::size_t nodes = info.find("[ NUMBER OF NODES ]\n\n  8\n\n[ NUMBER OF ELEMENTS ]\n\n");
  ASSERT_NE(nodes, std::string::npos) << info;
  EXPECT_LT(parts, velocities);
  EXPECT_LT(velocities, nodes);
  EXPECT_NE(info.find("  Linear hexahedra            1\n", nodes), std::string::npos) << info;
  EXPECT_NE(info.find("  Rebar elements              0\n\n", nodes), std::string::npos) << info;
  EXPECT_EQ(file("part.out").rfind("#", 0), 0u);
}

// An element set that names its element more often than the model has
// elements: every member gets its rows of the element history (sixteen
// members of eight integration points at time 0), and the run ends normally.
TEST_F(QuentarFinalRun, ElementSetWithRepeatedMembersFillsTheElementHistory) {
  std::string output;
  ASSERT_EQ(run("repeated_element_set_output.k", "", output), 0) << output;
  std::istringstream lines(file("element.out"));
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string time, id;
    if (line.empty() || line[0] == '#' || !(fields >> time >> id)) continue;
    if (time == "0.000000E+00" && id == "1") ++rows;
  }
  EXPECT_EQ(rows, 16 * 8);
}

}  // namespace
