// Symmetry-plane set-up: which nodes are on which planes, snapping, the
// tolerance rules, line directions and the collapse check.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/input/attention.h"
#include "core/integration/integration_state.h"
#include "core/integration/symmetry_setup.h"
#include "core/mesh/element_types.h"
#include "core/mesh/model_counts.h"
#include "tests/input/parser_test_support.h"

namespace {

class SymmetrySetup : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_test::fresh_pass_state();
    reset_integration_state();
    clear_warning_flags();
  }
  void TearDown() override { reset_integration_state(); }

  // External nodes at the given places (IDs 1..n).
  static void nodes(const std::vector<std::array<double, 3>>& x) {
    reset_model_counts();
    const int n = static_cast<int>(x.size());
    model_counts.node_count = n;
    model_counts.max_node_id = n;
    db_extend_long("ip_node_coord", 1, 3 * std::int64_t{n}, "r");
    db_extend_long("ip_node_ini_coord", 1, 3 * std::int64_t{n}, "r");
    db_extend_long("ip_node_ext", 1, n, "i");
    db_extend_long("ip_node_u2i", 1, n, "i");
    db_extend_long("ip_node_i2u", 1, n, "i");
    for (int i = 0; i < n; ++i) {
      for (int d = 0; d < 3; ++d) pool_r[ip_node_coord + 3 * i + d] = pool_r[ip_node_ini_coord + 3 * i + d] = x[i][d];
      pool_i[ip_node_ext + i] = 1;
      pool_i[ip_node_u2i + i] = pool_i[ip_node_i2u + i] = i + 1;
    }
  }
  static int code(int n) { return pool_i[ip_symm_plane_node + n - 1]; }
  static double x(int n, int d) { return pool_r[ip_node_coord + 3 * (n - 1) + d]; }
  static double x0(int n, int d) { return pool_r[ip_node_ini_coord + 3 * (n - 1) + d]; }
  static double dir(int slot, int d) { return pool_r[ip_symm_plane_dir + 3 * (slot - 1) + d]; }
};

TEST_F(SymmetrySetup, CartesianPlanesGiveNodeCodesAndSnap) {
  parser_test::parse_deck("*BC_SYMMETRY\n4, 0, 0, 0, 0.01\n");
  nodes({{0.005, 1, 1}, {0.005, 0.004, 2}, {-0.005, 3, 0}, {0.01, 1, 1}, {1, 1, 0}, {0, 0, 0}});
  setup_symmetry_planes();
  EXPECT_EQ(integration_state.plane_defined[0], 1);
  EXPECT_EQ(integration_state.plane_defined[1], 1);
  EXPECT_EQ(integration_state.plane_defined[2], 0);
  EXPECT_EQ(code(1), 1);  // on x = 0
  EXPECT_EQ(code(2), 4);  // on x = 0 and y = 0: moves along the z axis only
  EXPECT_EQ(code(3), 1);
  EXPECT_EQ(code(4), 0);  // exactly at the tolerance: not on the plane
  EXPECT_EQ(code(5), 0);  // z = 0 is no plane here
  EXPECT_EQ(code(6), 4);
  // Snapped onto the planes, and the initial coordinates follow.
  EXPECT_EQ(x(1, 0), 0.0);
  EXPECT_EQ(x(2, 1), 0.0);
  EXPECT_EQ(x0(2, 0), 0.0);
  EXPECT_EQ(x(1, 1), 1.0);
  EXPECT_EQ(x(4, 0), 0.01);
  // Line of planes 1 and 2 is the z axis.
  EXPECT_NEAR(std::fabs(dir(4, 2)), 1.0, 1e-15);
  EXPECT_EQ(integration_state.symmetry_tolerance, 0.01);
}

TEST_F(SymmetrySetup, ToleranceRules) {
  struct Case {
    const char* tolerance;
    int expected_code;
  };
  // Node at distance 1e-7 from x = 0 in a model 10 long: the default
  // tolerance is 1e-5; a negative tolerance is 0 and finds nothing.
  for (const Case& c : {Case{"0.0", 1}, Case{"-1.0", 0}, Case{"1e-8", 0}}) {
    parser_test::fresh_pass_state();
    parser_test::parse_deck(std::string("*BC_SYMMETRY\n1, 0, 0, 0, ") + c.tolerance + "\n");
    nodes({{1e-7, 0, 0}, {10, 0, 0}});
    setup_symmetry_planes();
    EXPECT_EQ(code(1), c.expected_code) << c.tolerance;
  }
}

TEST_F(SymmetrySetup, NoPlaneWithCodeZeroAndNoIds) {
  parser_test::parse_deck("*BC_SYMMETRY\n0, 0, 0, 0, 0.1\n");
  nodes({{0, 0, 0}});
  setup_symmetry_planes();
  EXPECT_EQ(code(1), 0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(integration_state.plane_defined[k], 0);
}

TEST_F(SymmetrySetup, NodesOnBothSidesRaiseTheAttentionFlag) {
  parser_test::parse_deck("*BC_SYMMETRY\n3, 0, 0, 0, 0.01\n");
  nodes({{0, 0, 1}, {0, 0, -1}, {0, 0, 0}});
  setup_symmetry_planes();
  EXPECT_EQ(warning_flags[1], 1);
  EXPECT_EQ(code(3), 3);
}

TEST_F(SymmetrySetup, InvalidDefinitionsStopTheRun) {
  parser_test::parse_deck("*BC_SYMMETRY\n1, 7, 0, 0, 0.01\n");
  nodes({{0, 0, 0}});
  EXPECT_CONSOLE_EXIT(setup_symmetry_planes(), "Invalid combination of symmetry plane definitions");
  parser_test::fresh_pass_state();
  parser_test::parse_deck("*BC_SYMMETRY\n0, 7, 0, 0, 0.01\n");
  nodes({{0, 0, 0}});
  EXPECT_CONSOLE_EXIT(setup_symmetry_planes(), "Invalid coordinate system ID");
}

TEST_F(SymmetrySetup, CollapseCheckOfALinearHexahedron) {
  // Unit cube with its x = 0 face on the plane passes (4 nodes); with the
  // tolerance reaching x = 1 too, all 8 nodes would be projected and it fails.
  for (double tol : {0.5, 2.0}) {
    parser_test::fresh_pass_state();
    parser_test::parse_deck("*BC_SYMMETRY\n1, 0, 0, 0, " + std::to_string(tol) + "\n");
    nodes({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    db_extend_long("ip_hexl_node", 1, 8, "i");
    db_extend_long("ip_hexl_pid", 1, 1, "i");
    db_extend_long("ip_hexl_i2u", 1, 1, "i");
    for (int i = 0; i < 8; ++i) pool_i[ip_hexl_node + i] = i + 1;
    pool_i[ip_hexl_i2u] = 77;
    model_counts.element_type_counts[ELEMENT_HEXL - 1] = 1;
    if (tol < 1.0) {
      setup_symmetry_planes();
      EXPECT_EQ(code(1), 1);
      EXPECT_EQ(code(2), 0);
    } else {
      EXPECT_CONSOLE_EXIT(setup_symmetry_planes(), "Collapsed element due to large symmetry plane tolerance");
    }
  }
}

}  // namespace
