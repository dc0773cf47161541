// The quentar executable on the command files of tests/decks/sets: the set,
// geometry and part reports of a two-part model, and set errors that end
// the run with their texts and a non-zero status.
#include <gtest/gtest.h>

#include "tests/support/quentar_run.h"
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using quentar_test::RunResult;

class SetDecks : public quentar_test::RunFolder {
 protected:
  RunResult run(const std::string& deck, const std::string& options = "") const {
    return run_deck("sets", deck, options);
  }
};

TEST_F(SetDecks, TwoPartModelReportsEverySetKind) {
  const RunResult r = run("sets_two_parts.k");
  const std::string info = file("quentar.info");
  for (const char* heading :
       {"[ GEOMETRIES ]", "[ GEOMETRY SETS ]", "[ FACE SETS ]", "[ NODE SETS ]", "[ ELEMENT SETS ]", "[ PART DATA ]",
        "[ PART SETS ]"}) {
    EXPECT_NE(info.find(heading), std::string::npos) << heading << "\n" << r.output << info;
  }
  EXPECT_NE(info.find("  TITLE                       two nodes\n  Number of nodes             2\n"), std::string::npos)
      << info;
  EXPECT_NE(info.find("  TITLE                       three elements\n  Number of elements          3\n"),
            std::string::npos);
  EXPECT_NE(info.find("  TITLE                       bottom\n  Number of faces in set      1\n"), std::string::npos);
  // The seed node grows the whole bottom side of the block: 9 nodes, 4 faces.
  EXPECT_NE(info.find("  Type                        seed_node\n  nid1                        5\n"), std::string::npos)
      << info;
  EXPECT_NE(info.find("  Number of nodes             9\n  Number of faces             4\n"), std::string::npos);
  EXPECT_NE(info.find("  Parts in set:               \n         1         2\n"), std::string::npos) << info;
}

TEST_F(SetDecks, SetErrorsEndTheRun) {
  RunResult r = run("bad_face_set.k");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("Error in command *SET_FACE\nInvalid face with nodes:         1         2        14        13"),
            std::string::npos)
      << r.output;
  r = run("duplicate_part_set.k");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("Multiply defined part set ID"), std::string::npos) << r.output;
}

}  // namespace
