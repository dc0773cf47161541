// Set-up on values that must not become indexes or sizes: centroids that are
// not finite in the overlap check, a part ID already rejected when the
// set-up-only mode writes the model after its errors, and the largest
// integer as a curve, node or element ID.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/quentar_run.h"

namespace fs = std::filesystem;

namespace {

// A folder of its own for each run, removed afterwards.
class GuardRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quentar_guards_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs a deck of tests/decks/checks, within `kilobytes` of address space
  // when given.
  quentar_test::RunResult run(const std::string& deck, const std::string& options,
                              const std::string& kilobytes = "") const {
    return quentar_test::run_quentar("i='" + quentar_test::deck_path("checks", deck) + "' " + options, folder_,
                                     kilobytes.empty() ? "" : "ulimit -v " + kilobytes + " &&");
  }

  fs::path folder_;
};

struct NonFiniteCase {
  const char* deck;
  int status;           // -1: any exit of its own with a non-zero status
  const char* message;  // expected in the output; empty: none checked
};

// The overlap check sorts centroids into x buckets: an infinite centroid, or
// one whose coordinate sum overflows, must neither crash it nor hide a real
// overlap of other elements.
TEST_F(GuardRun, CentroidsThatAreNotFiniteEndInAReportNotACrash) {
  const NonFiniteCase cases[] = {
      {"infinite_coordinate.k", -1, ""},
      {"overflowing_centroid.k", 1,
       " Error: Overlapping elements\n\n Number of overlapping element pairs:           1\n"
       " First 10 element pairs:\n           3           1\n"},
  };
  for (const NonFiniteCase& c : cases) {
    const quentar_test::RunResult r = run(c.deck, "m=4");
    if (c.status < 0) {
      EXPECT_GT(r.status, 0) << c.deck << "\n" << r.output;
    } else {
      EXPECT_EQ(r.status, c.status) << c.deck << "\n" << r.output;
    }
    EXPECT_EQ(r.output.find("Segmentation"), std::string::npos) << c.deck;
    if (*c.message != '\0') {
      EXPECT_NE(r.output.find(c.message), std::string::npos) << c.deck << "\n" << r.output;
    }
  }
}

// Finite inputs whose products overflow (coordinates, motions, meshed
// boxes) are input errors at their field, in the set-up-only mode and in a
// run alike: they used to end runs with infinite energies and status 0, an
// infinite mass share or a cast of an infinite bucket index.
TEST_F(GuardRun, FiniteInputsThatOverflowAreInputErrors) {
  const struct {
    const char* deck;
    const char* where;
  } cases[] = {
      {"huge_coordinate.k", " Error in command *NODE at line 4,2 in file "},
      {"far_node_mass.k", " Error in command *NODE at line 10,4 in file "},
      {"huge_motion_scale.k", " Error in command *BC_MOTION at line 39,4 in file "},
      {"huge_component_box.k", " Error in command *COMPONENT_BOX at line 8,2 in file "},
  };
  for (const auto& c : cases)
    for (const char* options : {"m=4", ""}) {
      SCOPED_TRACE(std::string(c.deck) + " " + options);
      const quentar_test::RunResult r = run(c.deck, options);
      EXPECT_EQ(r.status, options[0] == 'm' ? 2 : 1) << r.output;
      const std::size_t at = r.output.find(c.where);
      ASSERT_NE(at, std::string::npos) << r.output;
      EXPECT_NE(r.output.find("\n Invalid value", at), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
    }
}

// Part 2,000,000,000 does not exist: the set-up-only mode reports it and
// writes the model with the parts it knows, in little memory (the run gets
// 2 GB of address space; sizing the part tables from the rejected ID took
// 8.6 GB). The address sanitizer reserves terabytes of shadow memory at
// start, so a sanitized build runs it without the limit.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kAddressLimit = "";
#else
constexpr const char* kAddressLimit = "2000000";
#endif
TEST_F(GuardRun, RejectedPartIdSizesNoTable) {
  const quentar_test::RunResult r = run("huge_part_id.k", "m=4", kAddressLimit);
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find(" Invalid part ID"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("out of memory"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(folder_ / "quentar.info"));
}

// One curve, node or element with the largest integer as its ID (the spring
// finds its force curve, the hexahedron its node): the ID look-ups of a
// model that sparse cost memory by its count, so each deck runs to its end
// within 2 GB of address space (tables by ID took 8.6 GB and more, and a
// minute for the curve). The mid-edge nodes of a quadratic tetrahedron
// given by its corners take the IDs above the largest: up to 2147483006 in
// the sparse maps, and where fewer than six IDs are left the largest node
// ID is refused.
TEST_F(GuardRun, SparseIdsCostMemoryByTheCount) {
  for (const char* deck :
       {"split_pair_huge_node_ids.k", "huge_curve_id.k", "huge_node_id.k", "huge_element_id.k",
        "generated_node_ids.k", "huge_path_id.k"}) {
    const quentar_test::RunResult r = run(deck, "", kAddressLimit);
    EXPECT_EQ(r.status, 0) << deck << "\n" << r.output;
    EXPECT_NE(r.output.find("Termination at time"), std::string::npos) << deck << "\n" << r.output;
    if (std::string(deck) == "split_pair_huge_node_ids.k") {
      // The two cubes still split: the 12 nodes get four copies.
      std::ifstream in(folder_ / "quentar.info");
      const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(info.find("[ NUMBER OF NODES ]\n\n  16\n"), std::string::npos) << info;
    }
  }
  // The glue line still finds its path of the largest ID.
  std::ifstream in(folder_ / "quentar.info");
  const std::string info((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(info.find("  Path ID                     2147483647\n  Number of connectors        5\n"), std::string::npos)
      << info;
  const quentar_test::RunResult r = run("no_room_for_generated_nodes.k", "", kAddressLimit);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" Error in command *NODE at line 9,1 in file "), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Invalid node ID (2147483645)"), std::string::npos) << r.output;
}

}  // namespace
