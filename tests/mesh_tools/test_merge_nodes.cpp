// Merging duplicated nodes: the partner search of the cell grid (which node
// goes where, the order rules between nodes of both entities, chains, the
// tolerance limits), the rewrite of the stored records and the refinement
// interface faces, and decks through the executable: two blocks of a bar
// joined at their common face carry a wave as one block does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/input/keyword_codes.h"
#include "core/mesh/model_counts.h"
#include "core/mesh_tools/merge_nodes.h"
#include "core/mesh_tools/refine_mesh.h"
#include "core/records/part_data.h"
#include "core/records/part_table.h"
#include "core/records/setup_records.h"
#include "tests/input/parser_test_support.h"
#include "mesh_deck_support.h"

namespace {

using quentar_test::History;

struct CloudCase {
  const char* name;
  std::vector<std::int32_t> ids;
  std::vector<double> coords;
  std::vector<std::uint8_t> first, second;
  double tolerance;
  bool accepted;
  std::vector<std::int32_t> targets;
};

TEST(MergeTargets, PartnersChainsAndTolerances) {
  // Far corners at (0, 0, 0) and (1, 1, 1) give the grid its size (cell
  // size about 0.6 for six nodes).
  const std::vector<double> corners = {0, 0, 0, 1, 1, 1};
  auto with_corners = [&](std::vector<double> c) {
    c.insert(c.end(), corners.begin(), corners.end());
    return c;
  };
  const std::vector<CloudCase> cases = {
      // Nodes of both entities: the larger ID goes into the smaller, and the
      // chain 3 -> 2 -> 1 ends at 1.
      {"three of both entities", {1, 2, 3, 90, 91}, with_corners({0.5, 0.5, 0.5, 0.5, 0.5, 0.5004, 0.5, 0.5, 0.5008}),
       {1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, 1e-3, true, {0, 1, 1, 0, 0}},
      // A node of the first entity with two partners: the last visited
      // decides, which within a cell is the one stored first.
      {"two partners", {10, 1, 2, 90, 91}, with_corners({0.5, 0.5, 0.5, 0.5, 0.5, 0.5002, 0.5, 0.5, 0.4998}),
       {1, 0, 0, 0, 0}, {0, 1, 1, 0, 0}, 1e-3, true, {1, 0, 0, 0, 0}},
      // Node 2 (first entity) finds node 5, itself merged into 7: it goes to 7.
      {"partner merged on", {2, 5, 7, 90, 91}, with_corners({0.2, 0.2, 0.2, 0.2, 0.2, 0.2003, 0.2, 0.2, 0.2006}),
       {1, 1, 0, 0, 0}, {0, 1, 1, 0, 0}, 4e-4, true, {7, 7, 0, 0, 0}},
      // Strictly closer than the tolerance only.
      {"at the tolerance", {1, 2, 90, 91}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.625, 0, 0, 0, 1, 1, 1},
       {0, 1, 0, 0}, {1, 0, 0, 0}, 0.125, true, {0, 0, 0, 0}},
      {"zero tolerance", {1, 2, 90, 91}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, 1, 1, 1},
       {0, 1, 0, 0}, {1, 0, 0, 0}, 0.0, false, {0, 0, 0, 0}},
      {"tolerance above the cell", {1, 2, 90, 91}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0, 0, 0, 1, 1, 1},
       {0, 1, 0, 0}, {1, 0, 0, 0}, 2.0, false, {0, 0, 0, 0}},
      {"all at one point", {1, 2}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0, 1}, {1, 0}, 1e-9, false, {0, 0}},
  };
  for (const CloudCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int32_t> target;
    EXPECT_EQ(find_merge_targets({c.ids, c.coords, c.first, c.second}, c.tolerance, target), c.accepted);
    EXPECT_EQ(target, c.targets);
  }
}

TEST(MergeTargets, LargeGridMatchesPairsAcrossCellBorders) {
  // Two lattices of 20^3 nodes, the second shifted by 1e-7: every node of
  // the second finds its twin, also where the pair straddles a cell border.
  std::vector<std::int32_t> ids;
  std::vector<double> coords;
  std::vector<std::uint8_t> first, second;
  for (int copy = 0; copy < 2; ++copy)
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 20; ++j)
        for (int k = 0; k < 20; ++k) {
          ids.push_back(1 + copy * 10000 + i + 20 * j + 400 * k);
          coords.insert(coords.end(), {i * 0.05 + copy * 1e-7, j * 0.05, k * 0.05});
          first.push_back(copy == 1);
          second.push_back(copy == 0);
        }
  std::vector<std::int32_t> target;
  ASSERT_TRUE(find_merge_targets({ids, coords, first, second}, 1e-6, target));
  for (std::size_t p = 0; p < 8000; ++p) EXPECT_EQ(target[p], 0);
  for (std::size_t p = 8000; p < 16000; ++p) ASSERT_EQ(target[p], ids[p] - 10000) << p;
}

TEST(MergeTargets, ClusteredNodesInALargeBoxFindTheirTwins) {
  // Two lattices of 2 x 15^3 nodes (the second copy shifted by 1e-7) 1000
  // apart and one node a million away: the box is huge, the nodes sit in two
  // small clusters. Every shifted node finds its twin; a node with two
  // partners at one point takes the one stored first (the last visited).
  for (const bool far_node : {false, true}) {
    SCOPED_TRACE(far_node ? "with a far-off node" : "two clusters");
    std::vector<std::int32_t> ids;
    std::vector<double> coords;
    std::vector<std::uint8_t> first, second;
    for (int cluster = 0; cluster < 2; ++cluster)
      for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 15; ++i)
          for (int j = 0; j < 15; ++j)
            for (int k = 0; k < 15; ++k) {
              ids.push_back(1 + cluster * 100000 + copy * 10000 + i + 15 * j + 225 * k);
              coords.insert(coords.end(), {cluster * 1000.0 + i * 0.05 + copy * 1e-7, j * 0.05, k * 0.05});
              first.push_back(copy == 1);
              second.push_back(copy == 0);
            }
    const std::size_t lattice = ids.size();
    // Node 500001 of the first entity, partners 500002 and 500003 (stored
    // in this order) at 1e-8 from it.
    ids.insert(ids.end(), {500001, 500003, 500002});
    coords.insert(coords.end(), {500.0, 0.0, 0.0, 500.0, 0.0, 1e-8, 500.0, 1e-8, 0.0});
    first.insert(first.end(), {1, 0, 0});
    second.insert(second.end(), {0, 1, 1});
    if (far_node) {
      ids.push_back(900000);
      coords.insert(coords.end(), {1e6, 1e6, 1e6});
      first.push_back(1);
      second.push_back(1);
    }
    std::vector<std::int32_t> target;
    ASSERT_TRUE(find_merge_targets({ids, coords, first, second}, 1e-6, target));
    for (std::size_t p = 0; p < lattice; ++p)
      ASSERT_EQ(target[p], first[p] ? ids[p] - 10000 : 0) << p;
    EXPECT_EQ(target[lattice], 500003);
    EXPECT_EQ(target[lattice + 1], 0);
    EXPECT_EQ(target[lattice + 2], 0);
    if (far_node) {
      EXPECT_EQ(target.back(), 0);
    }
  }
}

// A chain of 20000 nodes of both entities, each within the tolerance of
// the next only: every node ends at the first of the chain.
TEST(MergeTargets, LongChainsEndAtTheirFirstNode) {
  std::vector<std::int32_t> ids;
  std::vector<double> coords;
  const int n = 20000;
  for (int k = 0; k < n; ++k) {
    ids.push_back(n - k);  // stored from the largest ID down
    coords.insert(coords.end(), {k * 0.9e-3, 0.0, 0.0});
  }
  ids.push_back(n + 1);
  coords.insert(coords.end(), {0.0, 1e3, 1e3});  // a box of some size
  const std::vector<std::uint8_t> both(ids.size(), 1);
  std::vector<std::int32_t> target;
  ASSERT_TRUE(find_merge_targets({ids, coords, both, both}, 1e-3, target));
  for (int k = 0; k < n - 1; ++k) ASSERT_EQ(target[static_cast<std::size_t>(k)], 1) << k;
  EXPECT_EQ(target[static_cast<std::size_t>(n - 1)], 0);
  EXPECT_EQ(target.back(), 0);
}

// The keyword store of a small deck: two hexahedra of parts 1 and 2 that
// meet at x = 1 with four nodes each, a shell of part 2 on the common face
// with a zero fourth entry, and a refinement interface face on the nodes of
// part 2.
class MergeStore : public ::testing::Test {
 protected:
  void SetUp() override { parser_test::fresh_pass_state(); }
  void TearDown() override { refine_work_lists = RefineWorkLists{}; }

  static void load(const std::string& merge_line) {
    parser_test::parse_deck(
        "*NODE\n"
        "1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
        "12, 1, 0, 0, 2.5\n13, 1, 1, 0, -2.5\n16, 1, 0, 1\n17, 1, 1, 1\n"
        "22, 2, 0, 0\n23, 2, 1, 0\n26, 2, 0, 1\n27, 2, 1, 1\n"
        "*ELEMENT_SOLID\n"
        "1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n"
        "2, 2, 12, 22, 23, 13, 16, 26, 27, 17\n"
        "*ELEMENT_SHELL\n"
        "3, 2, 12, 13, 17, 0\n"
        "*PART\n1, 1\n*PART\n2, 1\n*SET_PART\n5\n1, 2\n"
        "*MERGE_DUPLICATED_NODES\n" +
        merge_line + "\n");
    reset_model_counts();
    model_counts.node_count = setup_records::count(kCodeNode);
    db_extend_long("ip_scratch_1", 1, 2, "i");
    db_extend_long("ip_part_i2u", 1, 2, "i");
    count_parts();
    sort_part_ids();
    setup_part_sets();
    refine_work_lists.interface_faces = {12, 13, 17, 16, 22, 23, 27, 26};
    // Tie lists of a refinement: slave nodes and master nodes by ID.
    refine_work_lists.first = {12, 13, 22};
    refine_work_lists.second = {16, 17, 27};
  }
  static std::vector<std::int32_t> node_ids() {
    std::vector<std::int32_t> ids;
    for (int k = 1; k <= setup_records::count(kCodeNode); ++k) ids.push_back(setup_records::int_at(kCodeNode, 1, k, 1));
    return ids;
  }
  static std::vector<std::int32_t> record(int code, int k, int from, int to) {
    std::vector<std::int32_t> out;
    const std::int64_t si = setup_records::int_stride(code, 10);
    for (int j = from; j <= to; ++j) out.push_back(setup_records::int_at(code, si, k, j));
    return out;
  }
};

TEST_F(MergeStore, JoinsTheFaceNodesOfTheFirstPartIntoTheSecondEverywhere) {
  load("         6         2         6         1    1.0e-6");
  merge_duplicated_nodes();
  EXPECT_EQ(node_ids(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 22, 23, 26, 27}));
  EXPECT_EQ(model_counts.node_count, 12);
  EXPECT_EQ(model_counts.max_node_id, 27);
  EXPECT_EQ(record(3, 2, 3, 10), (std::vector<std::int32_t>{2, 22, 23, 3, 6, 26, 27, 7}));
  EXPECT_EQ(record(3, 1, 3, 10), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(record(26, 1, 3, 6), (std::vector<std::int32_t>{2, 3, 7, 0}));
  EXPECT_EQ(refine_work_lists.interface_faces, (std::vector<std::int32_t>{2, 3, 7, 6, 22, 23, 27, 26}));
  EXPECT_EQ(refine_work_lists.first, (std::vector<std::int32_t>{2, 3, 22}));
  EXPECT_EQ(refine_work_lists.second, (std::vector<std::int32_t>{6, 7, 27}));
}

TEST_F(MergeStore, BothEntitiesAllPartsKeepTheSmallerIdsAndRoundTheCodes) {
  // Entity type 7 with the set of both parts, then type 100: the same
  // result, the larger IDs 12, 13, 16 and 17 go.
  for (const char* line : {"         7         5         7         5    1.0e-6",
                           "       100         0       100         0    1.0e-6"}) {
    SCOPED_TRACE(line);
    parser_test::fresh_pass_state();
    load(line);
    // The codes of kept nodes are rounded halves away from zero.
    setup_records::real_at(kCodeNode, 5, 2, 4) = 2.5;
    setup_records::real_at(kCodeNode, 5, 3, 4) = -2.5;
    merge_duplicated_nodes();
    EXPECT_EQ(node_ids(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 22, 23, 26, 27}));
    EXPECT_EQ(setup_records::real_at(kCodeNode, 5, 2, 4), 3.0);
    EXPECT_EQ(setup_records::real_at(kCodeNode, 5, 3, 4), -3.0);
    EXPECT_EQ(record(3, 2, 3, 10), (std::vector<std::int32_t>{2, 22, 23, 3, 6, 26, 27, 7}));
  }
}

// ---------------------------------------------------------------- decks

class MergeDeck : public mesh_deck::MeshDeck {
 protected:
  MergeDeck() : MeshDeck("mesh_merge") {}
};

// Stress XX of an element, the mean over its integration points and over
// the output times from t0 to t1.
double mean_stress(const History& h, int element, double t0, double t1) {
  const int id = h.column("Element id"), sxx = h.column("Stress XX");
  double sum = 0.0;
  int n = 0;
  for (const auto& r : h.rows)
    if (static_cast<int>(r[static_cast<std::size_t>(id)]) == element && r[0] >= t0 && r[0] <= t1) {
      sum += r[static_cast<std::size_t>(sxx)];
      ++n;
    }
  return n > 0 ? sum / n : std::nan("");
}

TEST_F(MergeDeck, JoinedBlocksCarryTheWaveAsOneBlock) {
  const std::string one_thread = run("merge_bar.k");
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(run("merge_bar.k", "4"), one_thread);
  const std::string info = file("quentar.info");
  // No work is done on the bar: its energy balance (the total energy less
  // the work) stays within 3 % of the kinetic energy it starts with. The
  // held end face (half of the first of the 40 element layers) carries no
  // initial velocity, so the bar starts with 79/80 of 1/2 m v^2.
  const History energy = history("energy.out");
  const int kinetic = energy.column("Kinetic  - physical energy of deformable bodies");
  const int balance = energy.column("Energy balance");
  const double start = energy.rows.front()[static_cast<std::size_t>(kinetic)];
  EXPECT_NEAR(start, 0.5 * 7850.0 * 160e-9 * 100.0 * 79.0 / 80.0, 1e-3 * start);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[static_cast<std::size_t>(balance)], start, 0.03 * start) << r[0];
  const History merged = history("element.out");
  const History merged_nodes = history("node.out");
  run("one_block_bar.k");
  const History reference = history("element.out");
  const History reference_nodes = history("node.out");

  // Behind the front in block 2 (element 141 at 30.5 mm, reached at about
  // 5 us): -rho c v as in the single block, and the same arrival.
  constexpr double kDensity = 7850.0, kModulus = 2.1e11, kPoisson = 0.3;
  const double c = std::sqrt(kModulus * (1 - kPoisson) / ((1 + kPoisson) * (1 - 2 * kPoisson)) / kDensity);
  const double stress = -kDensity * c * 10.0;
  for (double t = 0.0; t < 1e-5; t += 0.5e-6) {
    SCOPED_TRACE(t);
    for (const int element : {41, 141})
      EXPECT_NEAR(mean_stress(merged, element, t, t + 0.5e-6), mean_stress(reference, element, t, t + 0.5e-6),
                  0.01 * std::abs(stress));
  }
  EXPECT_NEAR(mean_stress(merged, 141, 5.8e-6, 7.8e-6), stress, 0.03 * std::abs(stress));
  EXPECT_NEAR(mean_stress(merged, 141, 0.0, 4.5e-6), 0.0, 0.01 * std::abs(stress));
  // The free end of block 2 reverses at 40 mm / c as in one block.
  const int vx = merged_nodes.column("X-velocity");
  EXPECT_EQ(merged_nodes.rows.size(), reference_nodes.rows.size());
  for (std::size_t r = 0; r < merged_nodes.rows.size(); ++r)
    EXPECT_NEAR(merged_nodes.rows[r][static_cast<std::size_t>(vx)], reference_nodes.rows[r][static_cast<std::size_t>(vx)],
                0.1);
  // 369 nodes remain of 378; the mass of the 160 elements is kept.
  EXPECT_NE(info.find("[ NUMBER OF NODES ]\n\n  369\n"), std::string::npos) << info;
  EXPECT_NEAR(part_mass(1) + part_mass(2), 7850.0 * 160e-9, 1e-9 * 7850.0 * 160e-9);
}

TEST_F(MergeDeck, BadCommandsAndReferencesToJoinedNodesEndTheRun) {
  const std::string line = "         6         2         6         1    1.0e-6";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"         6         2         6         1       0.0", "Too small tolerance"},
      {"         6         2         6         1       1.0", "Too large distance tolerance"},
      {"         5         2         6         1    1.0e-6", "Invalid entity type"},
      {"         6         9         6         1    1.0e-6", "Invalid part ID"},
      {"         6         2         7        44    1.0e-6", "Invalid part set ID"},
      // An output request for a joined node names a node that is gone.
      {line + "\n*OUTPUT_NODE\n0, 1001", "Invalid node ID"},
  };
  for (const auto& [replacement, message] : cases) {
    SCOPED_TRACE(replacement);
    expect_input_error("merge_bar.k", line, replacement, message);
  }
}

}  // namespace
