// Set-up of prescribed motion: entries per node and direction, rigid bodies
// captured by node selections, connector constraints, pointer layout,
// conflicts and input errors.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/input/report_writers.h"
#include "core/expressions/curves.h"
#include "core/integration/bc_motion_setup.h"
#include "core/integration/boundary_conditions.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/mesh/model_counts.h"
#include "core/records/entity_selection.h"
#include "core/records/surface_growth.h"
#include "tests/input/parser_test_support.h"

namespace {

// Node set 5 of the test double: the nodes in this list.
std::vector<int> node_set_5;

void mark_test_entity(std::int32_t* flags, int& type, int& id, int) {
  if (type == 1 && id == 5) {
    for (int n : node_set_5) flags[n - 1] = 1;
    return;
  }
  id = -1;
}

class BcMotionSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_test::fresh_pass_state();
    reset_integration_state();
    integration_setup_hooks = IntegrationSetupHooks{};
    integration_setup_hooks.mark_entity_nodes = mark_test_entity;
    node_set_5.clear();
  }
  void TearDown() override {
    integration_setup_hooks = IntegrationSetupHooks{};
    reset_integration_state();
  }

  // n nodes along x at x = 0, 1, ..., IDs 1..n; rigid bodies as lists of
  // node indices (positive part index as ip_rigid_pid unless given).
  static void model(int n, const std::vector<std::vector<int>>& bodies = {}, const std::vector<int>& pids = {}) {
    reset_model_counts();
    reset_curve_store();
    if (keyword_record_counts[23] > 0) setup_curves_and_functions();
    model_counts.node_count = n;
    model_counts.max_node_id = n;
    db_extend_long("ip_node_coord", 1, 3 * std::int64_t{n}, "r");
    db_extend_long("ip_node_u2i", 1, n, "i");
    for (int i = 0; i < n; ++i) {
      pool_r[ip_node_coord + 3 * i] = i;
      pool_i[ip_node_u2i + i] = i + 1;
    }
    const int nb = static_cast<int>(bodies.size());
    model_counts.rigid_body_count = nb;
    if (nb > 0) {
      int total = 0;
      for (const auto& b : bodies) total += static_cast<int>(b.size());
      db_extend_long("ip_rigid_pid", 1, nb, "i");
      db_extend_long("ip_rigid_nptr", 1, nb + 1, "i");
      db_extend_long("ip_rigid_node", 1, total, "i");
      int p = 1;
      for (int b = 0; b < nb; ++b) {
        pool_i[ip_rigid_pid + b] = b < static_cast<int>(pids.size()) ? pids[b] : b + 1;
        pool_i[ip_rigid_nptr + b] = p;
        for (int node : bodies[b]) pool_i[ip_rigid_node + (p++) - 1] = node;
      }
      pool_i[ip_rigid_nptr + nb] = p;
    }
  }

  // Both passes; the entry arrays are sized by the routine itself.
  static void run_setup() {
    setup_bc_motion(1);
    setup_bc_motion(2);
  }

  static int node_first(int j, int n) { return pool_i[ip_node_ptr_pre + 6 * (n - 1) + j - 1]; }
  static int node_count(int j, int n) { return node_first(j, n + 1) - node_first(j, n); }
  static const std::int32_t* node_ints(int k) { return pool_i + ip_node_ipresc + 10 * (k - 1); }
  static const double* node_reals(int k) { return pool_r + ip_node_rpresc + 10 * (k - 1); }
  static int rigid_first(int j, int b) { return pool_i[ip_rigid_ptr_pre + 6 * (b - 1) + j - 1]; }
  static int rigid_count(int j, int b) { return rigid_first(j, b + 1) - rigid_first(j, b); }
  static const std::int32_t* rigid_ints(int k) { return pool_i + ip_rigid_ipresc + 10 * (k - 1); }
};

// A command: title, ID line, first line, then motion lines (blank when fewer).
std::string bc(int id, const std::string& first, const std::vector<std::string>& lines = {}) {
  std::string text = "*BC_MOTION\n\"bc\"\n" + std::to_string(id) + "\n" + first + "\n";
  for (int l = 0; l < 6; ++l) text += (l < static_cast<int>(lines.size()) ? lines[l] : "0, 0, 0, 0, 0") + "\n";
  return text;
}
const std::string kCurve = "*CURVE\n\"c\"\n3\n0, 0\n10, 10\n";

TEST_F(BcMotionSetup, HeldNodeSetGetsThreeEntriesPerNodeInDirectionOrder) {
  parser_test::parse_deck(bc(1, "1, 5, 7, 0, 0, 0, 0, 0"));
  model(4);
  node_set_5 = {2, 4};
  run_setup();
  EXPECT_EQ(bc_motion_node_entry_count(), 6);
  for (int j = 1; j <= 3; ++j) {
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(node_count(j, n), (n == 2 || n == 4) ? 1 : 0) << j << " " << n;
    // Direction j follows direction j - 1 without a gap.
    EXPECT_EQ(node_first(j, 1), 2 * (j - 1) + 1);
    const std::int32_t* e = node_ints(node_first(j, 2));
    EXPECT_EQ(e[0], 0);  // held
    EXPECT_EQ(e[2], 1);  // command ordinal
    EXPECT_EQ(e[4], 2);  // node
    EXPECT_EQ(node_reals(node_first(j, 2))[0], 0.0);
    EXPECT_EQ(node_reals(node_first(j, 2))[2], 1e20);  // death 0: never ends
    EXPECT_EQ(node_reals(node_first(j, 4))[3], 3.0);   // node coordinates
  }
  EXPECT_EQ(node_count(4, 2), 0);
  EXPECT_EQ(pool_i[ip_presc_id], 1);
  EXPECT_EQ(integration_state.presc_command_count, 1);
}

TEST_F(BcMotionSetup, MotionLineEntriesCarryCurveTypeScaleAndWindow) {
  // Velocity along y with curve 3, scale 0 (taken as 1); displacement along
  // z with scale 2; a line with a direction but no curve creates nothing.
  parser_test::parse_deck(kCurve + bc(4, "0, 2, 1, 0, 0, 0, 0.5, 3.0",
                                      {"1, 2, 3, 0, 0", "2, 3, 3, 2.0, 0", "1, 1, 0, 0, 0"}));
  model(3);
  run_setup();
  ASSERT_EQ(node_count(2, 2), 1);
  const int k = node_first(2, 2);
  EXPECT_EQ(node_ints(k)[0], 1);  // curve index
  EXPECT_EQ(node_ints(k)[1], 1);
  EXPECT_EQ(node_reals(k)[0], 1.0);
  EXPECT_EQ(node_reals(k)[1], 0.5);
  EXPECT_EQ(node_reals(k)[2], 3.0);
  ASSERT_EQ(node_count(3, 2), 1);
  EXPECT_EQ(node_ints(node_first(3, 2))[1], 2);
  EXPECT_EQ(node_reals(node_first(3, 2))[0], 2.0);
  // Translational code X: one held entry in x, and none from the third line.
  ASSERT_EQ(node_count(1, 2), 1);
  EXPECT_EQ(node_ints(node_first(1, 2))[0], 0);
  EXPECT_EQ(pool_i[ip_presc_id], 4);
}

TEST_F(BcMotionSetup, GroupsKeepTheEarliestCommandLast) {
  // Two held commands on the same node: both entries in the group, the one
  // of the first command at the higher index (applied last, so it decides).
  parser_test::parse_deck(bc(1, "0, 1, 1, 0, 0, 0, 0, 0") + bc(2, "0, 1, 1, 0, 0, 0, 0, 0"));
  model(1);
  run_setup();
  ASSERT_EQ(node_count(1, 1), 2);
  EXPECT_EQ(node_ints(node_first(1, 1))[2], 2);
  EXPECT_EQ(node_ints(node_first(1, 1) + 1)[2], 1);
}

TEST_F(BcMotionSetup, RigidBodyCaptureByNodeSelection) {
  // Body 1 = nodes 1, 2, 3 (two selected: captured); body 2 = nodes 4, 5
  // (one selected: that node keeps a node entry).
  parser_test::parse_deck(bc(1, "1, 5, 7, 0, 0, 0, 0, 0"));
  model(6, {{1, 2, 3}, {4, 5}});
  node_set_5 = {1, 2, 4, 6};
  run_setup();
  for (int n : {1, 2, 3, 5}) EXPECT_EQ(node_count(1, n), 0) << n;
  for (int n : {4, 6}) EXPECT_EQ(node_count(1, n), 1) << n;
  // Body 1: translations held; nodes on the x axis with x fixed, so the
  // rotations about y and z are held as well, about x free.
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(rigid_count(j, 1), j == 4 ? 0 : 1) << j;
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(rigid_count(j, 2), 0) << j;
  EXPECT_EQ(rigid_ints(rigid_first(1, 1))[4], 1);
}

TEST_F(BcMotionSetup, RigidBodyHeldDirectionsTable) {
  struct Case {
    std::vector<std::array<double, 3>> x;
    int tcode, rcode;
    std::array<int, 6> held;
  };
  const std::vector<Case> cases = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0, 0, {0, 0, 0, 0, 0, 0}},  // plane, nothing fixed
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1, 0, {1, 0, 0, 0, 1, 1}},  // plane, x fixed
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 3, 1, {0, 0, 1, 1, 1, 0}},  // plane, z fixed
      {{{0, 0, 0}, {0, 2, 0}}, 2, 0, {0, 1, 0, 1, 0, 1}},             // line along y, y fixed
      {{{0, 0, 0}, {0, 2, 0}}, 1, 2, {1, 0, 0, 0, 1, 0}},             // line along y, rot y held
      {{{0, 0, 0}, {0, 0, 3}}, 3, 0, {0, 0, 1, 1, 1, 0}},             // line along z, z fixed
      {{{0, 0, 0}, {1, 1, 0}}, 7, 0, {1, 1, 1, 0, 0, 0}},             // oblique line
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.x.size());
    model(n, {{}});
    db_extend_long("ip_rigid_node", 1, n, "i");
    pool_i[ip_rigid_nptr] = 1;
    pool_i[ip_rigid_nptr + 1] = n + 1;
    for (int i = 0; i < n; ++i) {
      pool_i[ip_rigid_node + i] = i + 1;
      for (int d = 0; d < 3; ++d) pool_r[ip_node_coord + 3 * i + d] = c.x[i][d];
    }
    std::vector<std::int32_t> flags(n, 1);
    int held[6];
    ASSERT_TRUE(rigid_body_motion_constraints(1, flags.data(), c.tcode, c.rcode, held));
    for (int j = 0; j < 6; ++j) EXPECT_EQ(held[j], c.held[j]) << "case " << (&c - cases.data()) << " j " << j;
  }
}

TEST_F(BcMotionSetup, ConnectorBodiesGetHeldEntries) {
  parser_test::parse_deck(bc(1, "0, 3, 1, 0, 0, 0, 0, 0") + "*CONNECTOR_RIGID\n\"c\"\n9, 0, 0, 3, 4, 0, 0\n");
  model(3, {{1, 2}}, {-9});
  run_setup();
  for (int j = 1; j <= 6; ++j) EXPECT_EQ(rigid_count(j, 1), (j == 3 || j == 4 || j == 5) ? 1 : 0) << j;
  const std::int32_t* e = rigid_ints(rigid_first(4, 1));
  EXPECT_EQ(e[0], 0);
  EXPECT_EQ(e[4], 1);  // connector ordinal
  EXPECT_EQ(pool_r[ip_rigid_rpresc + 10 * (rigid_first(4, 1) - 1) + 2], 1e20);
}

TEST_F(BcMotionSetup, ConflictsBetweenActiveEntriesStopTheRun) {
  // Same node and direction, both with curves, same birth, different death:
  // active together, so they must be rejected.
  const std::string two = kCurve + bc(1, "0, 1, 0, 0, 0, 0, 0, 5", {"1, 1, 3, 1, 0"}) +
                          bc(2, "0, 1, 0, 0, 0, 0, 0, 9", {"1, 1, 3, 2, 0"});
  parser_test::parse_deck(two);
  model(1);
  EXPECT_CONSOLE_EXIT(run_setup(), "Conflicting node definitions");
}

TEST_F(BcMotionSetup, SuccessiveWindowsDoNotConflict) {
  parser_test::parse_deck(kCurve + bc(1, "0, 1, 0, 0, 0, 0, 0, 5", {"1, 1, 3, 1, 0"}) +
                          bc(2, "0, 1, 0, 0, 0, 0, 5, 9", {"1, 1, 3, 2, 0"}) +
                          bc(3, "0, 1, 1, 0, 0, 0, 9, 0"));
  model(1);
  run_setup();
  EXPECT_EQ(node_count(1, 1), 3);
}

TEST_F(BcMotionSetup, InputErrors) {
  struct Case {
    std::string deck;
    const char* message;
  };
  const std::vector<Case> cases = {
      {bc(1, "0, 1, 8, 0, 0, 0, 0, 0"), "Invalid translational constraint"},
      {bc(1, "0, 1, 0, 9, 0, 0, 0, 0"), "Invalid rotational constraint"},
      {bc(1, "0, 1, 1, 0, 0, 0, 2, 1"), "Termination time occurs before activation time"},
      {bc(1, "0, 7, 1, 0, 0, 0, 0, 0"), "Invalid node ID"},
      {bc(1, "1, 6, 1, 0, 0, 0, 0, 0"), "Invalid node set ID"},
      {bc(1, "1, 5, 1, 1, 0, 0, 0, 0"), "Rotational constraints are only allowed for rigid bodies"},
      {bc(1, "0, 1, 1, 0, 4, 0, 0, 0"), "Invalid coodinate system ID"},
      {bc(1, "0, 1, 0, 0, 0, 0, 0, 0", {"1, 0, 3, 1, 0"}), "Invalid definition of direction"},
      {bc(1, "0, 1, 0, 0, 0, 0, 0, 0", {"1, 1, 8, 1, 0"}), "Invalid curve/function ID"},
      {bc(1, "0, 1, 0, 0, 0, 0, 0, 0", {"1, 1, 0, 1, 8"}), "Invalid function ID"},
      {bc(1, "4, 1, 1, 0, 0, 0, 0, 0"), "Invalid entity type"},
      {"*BC_MOTION\n\"a\"\n0, 1, 1, 0, 0, 0, 0, 0\n0,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n" +
           bc(2, "0, 1, 1, 0, 0, 0, 0, 0"),
       "must either be defined for all commands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    parser_test::fresh_pass_state();
    parser_test::parse_deck(c.deck);
    model(2);
    node_set_5 = {1};
    EXPECT_CONSOLE_EXIT(run_setup(), c.message);
  }
}

TEST_F(BcMotionSetup, EmptySelectionStopsTheRun) {
  parser_test::parse_deck(bc(1, "1, 5, 1, 0, 0, 0, 0, 0"));
  model(2);
  EXPECT_CONSOLE_EXIT(run_setup(), "No nodes inside entity");
}

}  // namespace

namespace {

TEST_F(BcMotionSetup, ReportAndHistoryTitles) {
  ASSERT_TRUE(open_report_files(false));
  integration_state.result_output_on = 1;
  parser_test::parse_deck(kCurve +
                          "*BC_MOTION\n\"pull\"\n1, 5, 0, 0, 0, 0, 0, 0\n1, 2, 3, 0, 0\n0,0,0,0,0\n0,0,0,0,0\n"
                          "0,0,0,0,0\n0,0,0,0,0\n0,0,0,0,0\n");
  model(3);
  node_set_5 = {1, 3};
  run_setup();
  EXPECT_EQ(pool_i[ip_presc_id], 1);  // the ordinal when no ID is given
  flush_all_units();
  const std::string info = input_test::read_file(output_path("quentar.info"));
  for (const char* text : {"[ BC MOTION ]", "  COMMAND ID                  not defined", "  Node set ID                 5",
                           "  Translational constraint    none", "  Coord. system ID (transl)   global",
                           "  Number of nodes             2", "  Prescribed velocity:", "  Direction                   Y"})
    EXPECT_NE(info.find(text), std::string::npos) << text << "\n" << info;
  const std::string titles = input_test::read_file(output_path("prescribed.out"));
  EXPECT_NE(titles.find("#%pull (1)"), std::string::npos) << titles;
  EXPECT_EQ(titles.substr(titles.size() - 2), "#\n") << titles;
  close_all_units();
}

}  // namespace

namespace {

// The real selectors of model set-up fit the hooks (the run start-up
// installs exactly these).
TEST(IntegrationSetupHooksInstall, RealSelectorsFit) {
  IntegrationSetupHooks h;
  h.mark_entity_nodes = mark_entity_nodes;
  h.mark_part_nodes = mark_part_nodes;
  h.part_set_members = part_set_members;
  h.part_set_size = part_set_size;
  h.nearest_external_face = nearest_external_face;
  EXPECT_NE(h.nearest_external_face, nullptr);
}

}  // namespace
