// Added mass: set-up of the command records and node lists, the amounts per
// distribution type, the run totals, the removal in phase 2 and the
// "add_mass.out" rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/database/allocation.h"
#include "core/database/file_units.h"
#include "core/database/run_paths.h"
#include "core/expressions/curve_queries.h"
#include "core/expressions/curves.h"
#include "core/input/keyword_codes.h"
#include "core/integration/added_mass.h"
#include "core/records/setup_records.h"
#include "core/integration/integration_setup_hooks.h"
#include "core/integration/integration_state.h"
#include "core/mesh/model_counts.h"
#include "tests/input/parser_test_support.h"

namespace {

// Node set 5: nodes 1 and 3; node set 6: node 2; anything else: no node.
void mark_sets(std::int32_t* flags, int& type, int& id, int) {
  if (type == 1 && id == 5) flags[0] = flags[2] = 1;
  if (type == 1 && id == 6) flags[1] = 1;
}

class AddedMass : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_test::fresh_pass_state();
    reset_integration_state();
    integration_setup_hooks = IntegrationSetupHooks{};
    integration_setup_hooks.mark_entity_nodes = mark_sets;
  }
  void TearDown() override {
    close_all_units();
    integration_setup_hooks = IntegrationSetupHooks{};
    reset_integration_state();
  }

  // Three nodes: masses 1, 2, 3; areas 0.5, 1, 1.5; x = node index;
  // velocity (1, 0, 0) at node 1 and (0, 2, 0) at node 3.
  static void model() {
    reset_model_counts();
    model_counts.node_count = 3;
    for (const char* q : {"ip_node_coord", "ip_node_velo"}) db_extend_long(q, 1, 9, "r");
    for (const char* q : {"ip_node_mass", "ip_node_area", "ip_node_addmass"}) db_extend_long(q, 1, 3, "r");
    for (int n = 0; n < 3; ++n) {
      pool_r[ip_node_mass + n] = n + 1;
      pool_r[ip_node_area + n] = 0.5 * (n + 1);
      pool_r[ip_node_coord + 3 * n] = n + 1;
    }
    pool_r[ip_node_velo] = 1.0;
    pool_r[ip_node_velo + 7] = 2.0;
  }
  static void run_setup() {
    setup_added_mass(1);
    setup_added_mass(2);
  }
  static double added(int n) { return pool_r[ip_node_addmass + n - 1]; }
};

TEST_F(AddedMass, DistributionTypesAddAndRemoveTheMass) {
  // Type 0 by mass over nodes 1, 3; type 1 by area on node 2; type 2 per
  // unit area over nodes 1, 3.
  parser_test::parse_deck("*ADD_MASS\n\"a\"\n1, 1, 5, 8.0, 0\n*ADD_MASS\n\"b\"\n2, 1, 6, 3.0, 1\n"
                          "*ADD_MASS\n\"c\"\n3, 1, 5, 10.0, 2\n");
  model();
  run_setup();
  EXPECT_EQ(pool_i[ip_addmass_idata + 3], 1);
  EXPECT_EQ(pool_i[ip_addmass_idata + 4], 2);
  EXPECT_EQ(pool_i[ip_addmass_idata + 20 + 3], 4);
  EXPECT_EQ(pool_i[ip_addmass_list + 3], 1);
  apply_added_mass(1);
  EXPECT_DOUBLE_EQ(added(1), 8.0 * 1 / 4 + 10.0 * 0.5);
  EXPECT_DOUBLE_EQ(added(2), 3.0);
  EXPECT_DOUBLE_EQ(added(3), 8.0 * 3 / 4 + 10.0 * 1.5);
  const double* t = integration_state.added_mass_totals;
  EXPECT_DOUBLE_EQ(t[1], 8.0 + 3.0 + 20.0);  // total mass
  // Momentum: node 1 carries 7 with v = (1, 0, 0), node 3 carries 21 with (0, 2, 0).
  EXPECT_DOUBLE_EQ(t[2], 7.0);
  EXPECT_DOUBLE_EQ(t[3], 42.0);
  EXPECT_DOUBLE_EQ(t[0], 0.5 * 7.0 + 0.5 * 21.0 * 4.0);
  EXPECT_DOUBLE_EQ(t[5], 7.0 * 1 + 3.0 * 2 + 21.0 * 3);  // first moment in x
  apply_added_mass(2);
  for (int n = 1; n <= 3; ++n) EXPECT_NEAR(added(n), 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(t[1], 31.0);  // totals stay those of the last adding call
}

TEST_F(AddedMass, HistoryRowsOnlyWhenDue) {
  parser_test::parse_deck("*ADD_MASS\n\"a\"\n7, 1, 5, 8.0, 0\n");
  model();
  run_setup();
  integration_state.termination_time = 1.0;
  apply_added_mass(1);  // not due
  apply_added_mass(2);
  integration_state.history_due = 1;
  apply_added_mass(1);
  flush_all_units();
  const std::string text = input_test::read_file(output_path("add_mass.out"));
  EXPECT_NE(text.find("#%a (7)"), std::string::npos) << text;
  int rows = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
    if (at + 1 < text.size() && text[at + 1] != '#') ++rows;
  EXPECT_EQ(rows, 1) << text;
  // Mass 8, centre x = (2 * 1 + 6 * 3) / 8 = 2.5.
  EXPECT_NE(text.find("         7  0.80000E+01  0.25000E+01"), std::string::npos) << text;
}

TEST_F(AddedMass, SetupErrors) {
  EXPECT_CONSOLE_EXIT(
      {
        parser_test::parse_deck("*ADD_MASS\n\"a\"\n1, 1, 5, 8.0, 0\n*ADD_MASS\n\"b\"\n1, 1, 6, 8.0, 0\n");
        model();
        run_setup();
      },
      "Multiply defined command ID");
  EXPECT_CONSOLE_EXIT(
      {
        parser_test::parse_deck("*ADD_MASS\n\"a\"\n1, 1, 9, 8.0, 0\n");
        model();
        run_setup();
      },
      "No nodes inside entity");
}

}  // namespace

namespace {

TEST_F(AddedMass, MassFromACurveAtTheCurrentTime) {
  parser_test::parse_deck("*CURVE\n\"c\"\n3\n0, 0\n10, 10\n*ADD_MASS\n\"a\"\n1, 1, 5, 0.0, 0\n");
  // The mass field named curve 3 (a function reference of the real).
  pool_r[ip_rfcn[kCodeAddMass]] = 3.0;
  model();
  reset_curve_store();
  setup_curves_and_functions();
  run_setup();
  EXPECT_EQ(pool_i[ip_addmass_idata + 1], 1);  // curve index
  integration_state.time = 2.0;
  update_curve_values();
  apply_added_mass(1);
  EXPECT_DOUBLE_EQ(added(1) + added(3), 2.0);
  EXPECT_DOUBLE_EQ(added(3), 1.5);
}

}  // namespace
