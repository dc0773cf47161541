// The end of model set-up: the initial-state phase (point volumes of the
// initial geometry, initial volumes, part masses), the initial velocities,
// the output selections and the final phase with the model counts report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/named_arrays.h"
#include "core/input/attention.h"
#include "core/database/pools.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "core/setup/final_phase.h"
#include "core/records/output_selection.h"
#include "core/records/shared_node_arrays.h"
#include "tests/setup/set_test_support.h"
#include "tests/setup/setup_test_support.h"

namespace {

using set_test::block_node;
using set_test::hex_block;
using setup_test::elastic_material;
using setup_test::ints_at;
using setup_test::reals_at;
using setup_test::part;

class FinalPhase : public setup_test::SetupTest {
 protected:
  static std::vector<double> velocity_of(int node_id) {
    const int n = pool_i[ip_node_u2i + node_id - 1];
    return {pool_r[ip_node_velo + 3 * (n - 1)], pool_r[ip_node_velo + 3 * (n - 1) + 1],
            pool_r[ip_node_velo + 3 * (n - 1) + 2]};
  }
  static std::int64_t length(PoolLetter letter, int slot) {
    return pool_slots[letter][slot + 1].first - pool_slots[letter][slot].first;
  }
};

TEST_F(FinalPhase, OneHexahedronEndsWithTheModelCountsAfterThePartMasses) {
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1));
  setup_model();
  const std::string report = info();
  const std::string counts =
      "[ NUMBER OF NODES ]\n\n  8\n\n[ NUMBER OF ELEMENTS ]\n\n"
      "  Linear tetrahedra           0\n  Linear pentahedra           0\n  Linear hexahedra            1\n"
      "  Quadratic tetrahedra        0\n  Quadratic pentahedra        0\n  Quadratic hexahedra         0\n"
      "  Cubic tetrahedra            0\n  Cubic pentahedra            0\n  Cubic hexahedra             0\n"
      "  Shells                      0\n  Springs                     0\n  Rebar elements              0\n\n";
  const std::size_t at = report.find(counts);
  ASSERT_NE(at, std::string::npos) << report;
  // The part report comes earlier and carries the mass of the unit cube.
  const std::size_t part_data = report.find("[ PART DATA ]");
  ASSERT_LT(part_data, at);
  EXPECT_NE(report.find("  Mass                        7850.\n", part_data), std::string::npos) << report;
  // Point volumes of the initial geometry and their copy as initial volumes.
  for (int k = 0; k < 8; ++k) {
    EXPECT_DOUBLE_EQ(pool_r[ip_hexl_volume + k], 0.125);
    EXPECT_DOUBLE_EQ(pool_r[ip_hexl_inivol + k], 0.125);
  }
  EXPECT_EQ(length(POOL_S, named_slot::ip_hexl_thick), 1);
  // The always-present arrays of the final phase; the look-up tables are gone.
  EXPECT_EQ(length(POOL_I, named_slot::ip_node_geofree), 8);
  EXPECT_EQ(length(POOL_I, named_slot::ip_crack_idata), 100);
  EXPECT_GE(length(POOL_I, named_slot::ip_crack_flag), 2 * model_counts.max_element_id);
  EXPECT_EQ(length(POOL_S, named_slot::ip_node_mscale), 8);
  EXPECT_EQ(length(POOL_I, named_slot::ip_node_u2k), 0);
  EXPECT_EQ(length(POOL_I, named_slot::ip_element_u2k), 0);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(pool_r[ip_node_old_coord + i], pool_r[ip_node_coord + i]);
  for (int f = 0; f < model_counts.face_count; ++f) EXPECT_EQ(pool_r[ip_face_ini_area + f], pool_r[ip_face_area + f]);
  EXPECT_EQ(final_phase_state.thermal, 0);
  EXPECT_EQ(final_phase_state.springback, 0);
}

TEST_F(FinalPhase, SpinAboutZGivesTheNodeOnTheXAxisTheYVelocity) {
  // Entity type 6 (part 1), spin (0, 0, 1) about the origin.
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1) +
        "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 1\n0, 0, 0, 0, 0, 0\n");
  setup_model();
  const std::vector<double> v = velocity_of(block_node(1, 1, 0, 0));
  EXPECT_NEAR(v[0], 0.0, 1e-15);
  EXPECT_NEAR(v[1], 1.0, 1e-15);
  EXPECT_NEAR(v[2], 0.0, 1e-15);
  const int n = pool_i[ip_node_u2i + block_node(1, 1, 1, 0) - 1];
  EXPECT_NEAR(pool_r[ip_node_vabs + n - 1], std::sqrt(2.0), 1e-15);
  EXPECT_NE(info().find("[ INITIAL VELOCITIES ]\n\n  COMMAND ID                  1\n"), std::string::npos) << info();
}

TEST_F(FinalPhase, QuadraticHexahedronKeepsTheSpinFieldAtEveryNode) {
  // A quadratic element: the coupling fit of the non-corner nodes must
  // leave a field that the element interpolates exactly where it was.
  parse("*NODE\n" + setup_test::cube_nodes() + "*ELEMENT_QHEX\n1, 1\n1, 2, 3, 4, 5, 6, 7, 8\n" + part(1, 1) +
        elastic_material(1) + "*INITIAL_VELOCITY\n6, 1, 0, 0, 0, 0, 0, 1\n0.5, 0.5, 0, 0, 0, 0\n");
  setup_model();
  ASSERT_EQ(model_counts.node_count, 27);
  for (int n = 1; n <= 27; ++n) {
    const double* x = pool_r + ip_node_coord + 3 * (n - 1);
    const double* v = pool_r + ip_node_velo + 3 * (n - 1);
    EXPECT_NEAR(v[0], -(x[1] - 0.5), 1e-12) << n;
    EXPECT_NEAR(v[1], x[0] - 0.5, 1e-12) << n;
    EXPECT_NEAR(v[2], 0.0, 1e-12) << n;
  }
}

TEST_F(FinalPhase, SharedNodesGetThePartsShareAndCommandsAdd) {
  // Two cubes side by side sharing the face x = 1: part 1 (x 0..1), part 2
  // (x 1..2) of the same density; the command on part 1 alone gives a shared
  // node half of its velocity, a second node-set command adds in full.
  const std::string nodes = hex_block(1, 1);
  const std::string second = "*ELEMENT_SOLID\n2, 2, 2, 9, 10, 4, 6, 11, 12, 8\n*NODE\n9, 2, 0, 0\n10, 2, 1, 0\n11, 2, 0, 1\n12, 2, 1, 1\n";
  parse(nodes + second + part(1, 1) + part(2, 1) + elastic_material(1) +
        "*SET_NODE\n\"one\"\n5\n1\n"
        "*INITIAL_VELOCITY\n6, 1, 4, 0, 0\n0, 0, 0\n"
        "*INITIAL_VELOCITY\n1, 5, 1, 0, 0\n0, 0, 0\n");
  setup_model();
  EXPECT_DOUBLE_EQ(velocity_of(1)[0], 5.0);   // part 1 only, and in the set
  EXPECT_DOUBLE_EQ(velocity_of(2)[0], 2.0);   // shared with part 2
  EXPECT_DOUBLE_EQ(velocity_of(9)[0], 0.0);   // part 2 only
}

TEST_F(FinalPhase, ConsecutiveSingleNodeCommandsAreReportedOnce) {
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1) +
        "*INITIAL_VELOCITY\n0, 1, 1, 0, 0\n0, 0, 0\n"
        "*INITIAL_VELOCITY\n0, 2, 3, 0, 0\n0, 0, 0\n"
        "*INITIAL_VELOCITY\n6, 1, 0, 0, 0\n0, 0, 0\n"
        "*INITIAL_VELOCITY\n0, 3, 2, 0, 0\n0, 0, 0\n");
  setup_model();
  const std::string report = info();
  EXPECT_NE(report.find("  COMMAND ID                  1\n  Entity type"), std::string::npos) << report;
  EXPECT_NE(report.find("  Number of nodes             2\n  min vx                      1.\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("  max vx                      3.\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  COMMAND ID                  3\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  COMMAND ID                  4\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("  COMMAND ID                  2\n"), std::string::npos) << report;
  EXPECT_DOUBLE_EQ(velocity_of(3)[0], 2.0);
}

TEST_F(FinalPhase, OutputSelectionsFollowIndexAndCommandOrder) {
  parse(hex_block(2, 1) + part(1, 1) + elastic_material(1) +
        "*SET_ELEMENT\n\"pair\"\n7\n4, 2\n"
        "*OUTPUT_NODE\n0, 27\n*OUTPUT_NODE\n0, 3\n*OUTPUT_NODE\n0, 27\n"
        "*OUTPUT_ELEMENT\n4, 8\n*OUTPUT_ELEMENT\n5, 7\n*OUTPUT_ELEMENT\n4, 8\n");
  setup_model();
  // Nodes: once each, by ascending index.
  ASSERT_EQ(output_selection_counts.nodes, 2);
  const std::vector<std::int32_t> nodes = ints_at(ip_output_inode, 2);
  EXPECT_LT(nodes[0], nodes[1]);
  EXPECT_EQ(pool_i[ip_node_i2u + nodes[0] - 1], 3);
  EXPECT_EQ(pool_i[ip_node_i2u + nodes[1] - 1], 27);
  EXPECT_EQ(length(POOL_R, named_slot::ip_output_rnode), 20);
  // Elements: command order, set member order, repeats kept.
  ASSERT_EQ(output_selection_counts.elements, 4);
  const std::vector<std::int32_t> e = ints_at(ip_output_element, 8);
  auto id = [&](int k) { return pool_i[ip_hexl_i2u + e[2 * k] - 1]; };
  EXPECT_EQ((std::vector<int>{id(0), id(1), id(2), id(3)}), (std::vector<int>{8, 4, 2, 8}));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(e[2 * k + 1], ELEMENT_HEXL);
  EXPECT_EQ(output_selection_counts.element_output_flag, 1);
}

TEST_F(FinalPhase, SharedArraysAreSizedOnceToTheLargestRequest) {
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1));
  setup_model();
  const std::int64_t before = length(POOL_R, named_slot::ip_node_cforce);
  reserve_node_cforce(3 * 2 * 8);  // contact: two slices
  reserve_node_cforce(3 * 8);      // rebar contact: already covered
  EXPECT_EQ(length(POOL_R, named_slot::ip_node_cforce), std::max<std::int64_t>(before, 48));
  reserve_wear_arrays(16, 8);
  reserve_wear_arrays(8, 8);
  EXPECT_EQ(length(POOL_S, named_slot::ip_cont_wear), 16);
  EXPECT_EQ(length(POOL_S, named_slot::ip_node_wear), 8);
}

// Whether GPU acceleration would pay is known only from the time contact
// took (advise_gpu_contact at the end of the run): set-up writes no note.
TEST_F(FinalPhase, ContactWithoutGpuWritesNoNoteAtSetUp) {
  // Part 1 in contact with itself, with a penalty stiffness of its own.
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1) + "*CONTACT\n1, 2\n6, 1, 6, 1, 0.0, 1.0\n0\n0\n");
  setup_model();
  EXPECT_EQ(att().find("GPU acceleration"), std::string::npos) << att();
  EXPECT_EQ(warning_flags[20], 0);
}

TEST_F(FinalPhase, LinearMassScalingGetsTheTypeArraysButNoMatrix) {
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1) + "*SMS_LINEAR\n1\n0, 0\n0, 0, 0\n0, 0, 0\n0, 0, 0\n");
  setup_model();
  EXPECT_EQ(length(POOL_S, named_slot::ip_hexl_sms), 2);
  EXPECT_EQ(length(POOL_R, named_slot::ip_sms_nsf), 8);
  EXPECT_EQ(length(POOL_I, named_slot::ip_sms_row), 0);
  EXPECT_EQ(length(POOL_I, named_slot::ip_sms_reorder), 0);
}

TEST_F(FinalPhase, EveryModelCarriesTheContactRigidBodyAndLoadArrays) {
  parse(hex_block(1, 1) + part(1, 1) + elastic_material(1));
  setup_model();
  const struct {
    PoolLetter pool;
    int slot;
    std::int64_t length;
  } arrays[] = {
      {POOL_S, named_slot::ip_node_nfric, 8},    {POOL_S, named_slot::ip_node_tfric, 8},
      {POOL_S, named_slot::ip_node_fricenrg, 8}, {POOL_S, named_slot::ip_cont_pressure, 8},
      {POOL_S, named_slot::ip_cont_friction, 8}, {POOL_S, named_slot::ip_cont_fricenrg, 8},
      {POOL_I, named_slot::ip_rigid_nptr, 1},    {POOL_I, named_slot::ip_rigid_ptr_pre, 6},
      {POOL_I, named_slot::ip_pre_temp_ptr, 101}, {POOL_R, named_slot::ip_face_shield, 6},
  };
  for (const auto& a : arrays) EXPECT_EQ(length(a.pool, a.slot), a.length) << "slot " << a.slot;
  // Each external face of the hexahedron has the four faces around it as its
  // neighbours.
  ASSERT_EQ(model_counts.face_count, 6);
  for (int f = 1; f <= 6; ++f) {
    const std::vector<std::int32_t> n = ints_at(ip_face_neigh + 4 * (f - 1), 4);
    std::vector<std::int32_t> sorted = n;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end()) << f;
    for (const std::int32_t g : n) {
      EXPECT_GE(g, 1) << f;
      EXPECT_LE(g, 6) << f;
      EXPECT_NE(g, f);
    }
  }
}

TEST_F(FinalPhase, RegularizeMarksTheElementsOfItsEntityWithTheLastCommand) {
  // Two hexahedra in parts 1 and 2; command 1 covers all parts, command 2
  // part 2 alone.
  parse(hex_block(1, 1) + hex_block(1, 2, 5.0, 101, 11) + part(1, 1) + part(2, 1) + elastic_material(1) +
        "*REGULARIZE\n7, -100, 1, 2, 3, 4, 5, 6\n*REGULARIZE\n6, 2, 7, 8, 9, 10, 11, 12\n");
  setup_model();
  EXPECT_EQ(final_phase_state.regularise, 1);
  EXPECT_EQ(length(POOL_R, named_slot::ip_reg_rdata), 200);
  EXPECT_EQ(length(POOL_R, named_slot::ip_reg_eps_hexl), 10);
  EXPECT_EQ(ints_at(ip_reg_hexl, 2), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(reals_at(ip_reg_rdata + 100, 6), (std::vector<double>{7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(reals_at(ip_reg_rdata, 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

using FinalPhaseDeathTest = FinalPhase;

TEST_F(FinalPhaseDeathTest, InvalidTargetsAndRepeatedSingleCommandsStopTheRun) {
  const struct {
    const char* extra;
    const char* message;
  } cases[] = {
      {"*INITIAL_VELOCITY\n6, 9, 1\n0, 0, 0\n", "Invalid part ID"},
      {"*INITIAL_VELOCITY\n0, 99, 1\n0, 0, 0\n", "Invalid node ID"},
      {"*INITIAL_VELOCITY\n3, 1, 1\n0, 0, 0\n", "Invalid entity type"},
      {"*OUTPUT_NODE\n1, 44\n", "Invalid node set ID"},
      {"*OUTPUT_ELEMENT\n4, 0\n", "Invalid element ID"},
      {"*OUTPUT_FORMING\n2\n", "Invalid value"},
      {"*SPRINGBACK\n1\n*SPRINGBACK\n1\n", "Multiple commands not allowed"},
      {"*LOAD_DAMPING\n\"t\"\n9, 1, 0, 1.0, 0.0\n", "Invalid entity type"},
      {"*LOAD_DAMPING\n\"t\"\n6, 9, 0, 1.0, 0.0\n", "Invalid entity ID"},
      {"*REGULARIZE\n6, 9, 1, 0, 0, 0, 0, 0\n", "Invalid part ID"},
      // An unknown node of an entity is named at the command that selects it.
      {"*REGULARIZE\n0, 999\n", "Error in command \\*REGULARIZE[^\n]*\n Invalid node ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    parse(hex_block(1, 1) + part(1, 1) + elastic_material(1) + c.extra);
    EXPECT_CONSOLE_EXIT(setup_model(), c.message);
    parser_test::fresh_pass_state();
    reset_setup_state();
  }
}

}  // namespace
