// The quentar executable through the whole set-up on the command files of
// tests/decks/final.
#include <gtest/gtest.h>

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

}  // namespace
