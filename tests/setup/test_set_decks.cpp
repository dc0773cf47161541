// The quentar executable on the command files of tests/decks/sets: the set,
// geometry and part reports of a two-part model, and set errors that end
// the run with their texts and a non-zero status; a bar of thousands of node
// sets, each named by its own initial velocity, set up in a bounded time.
#include <gtest/gtest.h>
#include <fmt/format.h>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using quentar_test::History;
using quentar_test::read_history;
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

// A bar of `planes` - 1 cubes of 1 mm in a row: one node set per plane of
// four nodes (IDs from the far end down, so that no lookup meets its set
// first), each with an initial velocity along the bar of rate * (plane
// index), and the nodes of the last plane's set in the node history.
std::string plane_sets_bar(int planes, double rate) {
  const double h = 0.001;
  auto node = [&](int i, int j, int k) { return 1 + i + planes * (j + 2 * k); };
  std::string deck = "*UNIT_SYSTEM\nSI\n*NODE\n";
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < planes; ++i) deck += fmt::format("{}, {:g}, {:g}, {:g}, 0\n", node(i, j, k), i * h, j * h, k * h);
  deck += "*ELEMENT_SOLID\n";
  for (int i = 0; i + 1 < planes; ++i)
    deck += fmt::format("{}, 1, {}, {}, {}, {}, {}, {}, {}, {}\n", i + 1, node(i, 0, 0), node(i + 1, 0, 0),
                        node(i + 1, 1, 0), node(i, 1, 0), node(i, 0, 1), node(i + 1, 0, 1), node(i + 1, 1, 1),
                        node(i, 1, 1));
  deck += "*PART\n\"bar\"\n1, 1\n*MAT_ELASTIC\n\"bar\"\n1, 100, 1e7, 0.0, 0\n";
  for (int i = 0; i < planes; ++i) {
    deck += fmt::format("*SET_NODE\n\"plane {}\"\n{}\n{}, {}, {}, {}\n", i, planes - i, node(i, 0, 0), node(i, 1, 0),
                        node(i, 0, 1), node(i, 1, 1));
    deck += fmt::format("*INITIAL_VELOCITY\n1, {}, {:.17g}, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n", planes - i, rate * i);
  }
  return deck + "*OUTPUT_NODE\n1, 1\n*OUTPUT\n1.0, 2e-6\n*TIME\n1e-5\n*END\n";
}

// Every set lookup once scanned all earlier set commands (cubic in the
// number of sets: minutes for this deck); it must stay far below that.
TEST_F(SetDecks, ThousandsOfNodeSetsWithInitialVelocitiesSetUpQuickly) {
  constexpr int kPlanes = 3000;
  constexpr double kRate = 0.001;  // m/s per plane
  std::ofstream(folder_ / "plane_sets.k") << plane_sets_bar(kPlanes, kRate);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(run_to_end("i=plane_sets.k"));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 20.0);

  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("  SET ID                      1\n  TITLE                       plane 2999\n"
                      "  Number of nodes             4\n"),
            std::string::npos);
  EXPECT_NE(info.find("  COMMAND ID                  3000\n  Entity type                 Node set\n"
                      "  Entity ID                   1\n  vx0                         2.999\n"),
            std::string::npos);

  // Lumped masses: a plane between two cubes holds one cube's mass, an end
  // plane half of it.
  const double cube = 100.0 * 1e-9;
  double kinetic = 0.0;
  for (int i = 0; i < kPlanes; ++i) {
    const double mass = i == 0 || i == kPlanes - 1 ? 0.5 * cube : cube;
    kinetic += 0.5 * mass * (kRate * i) * (kRate * i);
  }
  const History energy = read_history(folder_ / "energy.out");
  ASSERT_EQ(energy.problems, "");
  ASSERT_GE(energy.rows.size(), 2u);
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int eb = energy.column("Energy balance");
  EXPECT_NEAR(energy.rows.front()[ek], kinetic, 1e-4 * kinetic);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[eb], energy.rows.front()[eb], 1e-3 * kinetic) << "t = " << r[0];

  // The last plane (set 1) moves at its initial speed in the node history.
  const History nodes = read_history(folder_ / "node.out");
  ASSERT_EQ(nodes.problems, "");
  const auto last = nodes.rows_of("Node id", kPlanes);
  ASSERT_FALSE(last.empty());
  EXPECT_NEAR(last.front()[nodes.column("X-velocity")], kRate * (kPlanes - 1), 1e-6);
}

}  // namespace
