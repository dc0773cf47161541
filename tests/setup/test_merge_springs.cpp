// Merge springs on a small synthetic tie: a slave node tied to a quadrilateral
// face by a penalty spring (entries, mass, length, no force at time 0, the
// automatic stiffness afterwards, the release when a node becomes free), the
// springs of nodes flagged for penalty coupling after a user spring (the
// count and the fill agree; masses added by earlier springs stay out of later
// ones), and the refusal to write past the spring arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/connectors/merge_springs.h"
#include "core/connectors/springs.h"
#include "core/database/allocation.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/integration/integration_state.h"
#include "core/mesh/model_counts.h"
#include "core/output/energy_ledger.h"
#include "core/stages/time_step.h"
#include "core/setup/merge_phase.h"

namespace {

class MergeSprings : public ::testing::Test {
 protected:
  void SetUp() override {
    db_reset_slot_tables();
    db_init();
    reset_model_counts();
    reset_spring_state();
    reset_time_step_state();
    energy_totals = EnergyTotals{};
    integration_state = IntegrationState{};
    run_clock = RunClock{};
  }

  static void nodes(const std::vector<std::array<double, 3>>& x, const std::vector<double>& mass) {
    const int n = static_cast<int>(x.size());
    model_counts.node_count = n;
    for (const char* name : {"ip_node_coord", "ip_node_velo", "ip_node_force"}) db_extend_long(name, 0, 3 * n, "r");
    db_extend_long("ip_node_mass", 0, n, "r");
    db_extend_long("ip_node_type2", 0, n, "i");
    db_extend_long("ip_node_free", 0, n, "i");
    db_extend_long("ip_scratch_1", 0, 2 * n, "i");
    for (int i = 0; i < n; ++i) {
      for (int d = 0; d < 3; ++d) pool_r[ip_node_coord + 3 * i + d] = x[i][d];
      pool_r[ip_node_mass + i] = mass[i];
      pool_i[ip_node_type2 + i] = 1;
    }
  }

  static double* record(int k) { return pool_r + ip_spring_data + kSpringRecordReals * std::int64_t{k - 1}; }
  static double field(int k, int f) { return record(k)[f - 1]; }
  static double mass(int node) { return pool_r[ip_node_mass + node - 1]; }
  static double force(int node, int d) { return pool_r[ip_node_force + 3 * (node - 1) + d]; }
  static int slave_entries(int k) { return pool_i[ip_spring_ptr_sn + k] - pool_i[ip_spring_ptr_sn + k - 1]; }
  static int master_entries(int k) { return pool_i[ip_spring_ptr_mn + k] - pool_i[ip_spring_ptr_mn + k - 1]; }
};

// Unit square face 1-2-3-4 at z = 0 and slave node 5 on it at (0.25, 0.5):
// shape values 0.375, 0.125, 0.125, 0.375 there.
constexpr std::int32_t kFace[4] = {1, 2, 3, 4};
constexpr double kWeights[4] = {0.375, 0.125, 0.125, 0.375};

TEST_F(MergeSprings, FaceTieHoldsTheSlaveNodeByAnAutomaticPenaltySpring) {
  nodes({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.25, 0.5, 0}}, {4, 4, 4, 4, 1});
  pool_i[ip_node_type2 + 1] = 4;  // a quadratic hexahedron corner: factor 0.1 (single precision)
  ASSERT_EQ(face_merge_spring_sizes(2).master_entries, 4);
  grow_spring_arrays(1);
  ++spring_state.merge_spring_count;
  add_face_merge_spring(1, 5, kFace, kWeights, kWeights, 2, 3);
  EXPECT_EQ(slave_entries(1), 1);
  EXPECT_EQ(master_entries(1), 4);
  EXPECT_EQ(pool_i[ip_spring_sn], 5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pool_i[ip_spring_mn + i], kFace[i]);
    EXPECT_EQ(pool_r[ip_spring_msf + 2 * i], kWeights[i]);
  }
  EXPECT_EQ(field(1, spring_field::merge_definition), 3.0);

  setup_merge_springs();
  const double m_min = double{0.1f} * 4.0;
  EXPECT_DOUBLE_EQ(field(1, spring_field::mass), m_min);
  EXPECT_NEAR(field(1, spring_field::length), 0.0, 1e-15);
  EXPECT_EQ(field(1, spring_field::failure_force), double{1e20f});
  EXPECT_DOUBLE_EQ(mass(5), 1.0 + m_min);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(mass(kFace[i]), 4.0 + kWeights[i] * m_min);

  // Time 0: no stiffness yet, whatever the gap; the step is remembered.
  pool_r[ip_node_coord + 3 * 4 + 2] = 1e-4;
  run_clock.time = 0.0;
  run_clock.dt = 1e-3;
  springs_step();
  for (int node = 1; node <= 5; ++node) EXPECT_EQ(force(node, 2), 0.0);
  EXPECT_EQ(field(1, spring_field::stiffness), 1e-3);

  // Later: kt = 0.2 m_min / dt_max^2 pulls the slave back and the face
  // nodes along by their weights; the largest step seen stays.
  run_clock.time = 1e-3;
  run_clock.dt = 5e-4;
  springs_step();
  const double kt = 0.2 * m_min / 1e-6;
  EXPECT_EQ(field(1, spring_field::stiffness), 1e-3);
  EXPECT_NEAR(force(5, 2), -kt * 1e-4, 1e-12 * kt);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(force(kFace[i], 2), kWeights[i] * kt * 1e-4, 1e-12 * kt);
  EXPECT_NEAR(energy_totals.spring_elastic_energy, 0.5 * kt * 1e-8, 1e-12 * kt);
  EXPECT_EQ(time_step_state.dt_spring, 1e20);  // penalty springs set no step

  // A face node that no longer belongs to an element releases the tie.
  pool_i[ip_node_free + 2] = 1;
  for (int i = 0; i < 15; ++i) pool_r[ip_node_force + i] = 0.0;
  springs_step();
  EXPECT_EQ(pool_i[ip_spring_fail], 1);
  for (int node = 1; node <= 5; ++node) EXPECT_EQ(force(node, 2), 0.0);
}

// Nodes 3 and 4 flagged for penalty coupling after one user spring. Node 3
// is carried by nodes 3, 1, 2 and tied to masters 1 and 2; node 4 carries
// itself and is tied to node 3.
TEST_F(MergeSprings, FlaggedNodesBecomeSpringsOfTheCountedSize) {
  nodes({{0, 0, 0}, {1, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}}, {5, 6, 2, 3});
  const std::vector<std::int32_t> icon1 = {1, 2, 3, 6, 7};
  const std::vector<std::int32_t> icon2 = {1, 2, 3, 1, 2, 4};
  const std::vector<double> rcon2 = {1, 1, 0.5, 0.25, 0.25, 1};
  const std::vector<std::int32_t> jcon1 = {1, 0, 1, 0, 1, 0, 3, 0, 4, 0};
  const std::vector<std::int32_t> jcon2 = {1, 2, 3};
  const std::vector<double> scon2 = {0.6, 0.5, 0.7, 0.4, 0.5, 0.3, 1.0, 1.0, 1.0};
  db_extend_long("ip_icon1", 0, 5, "i");
  db_extend_long("ip_icon2", 0, 6, "i");
  db_extend_long("ip_rcon2", 0, 6, "r");
  db_extend_long("ip_jcon1", 0, 10, "i");
  db_extend_long("ip_jcon2", 0, 3, "i");
  db_extend_long("ip_scon2", 0, 9, "r");
  std::copy(icon1.begin(), icon1.end(), pool_i + ip_icon1);
  std::copy(icon2.begin(), icon2.end(), pool_i + ip_icon2);
  std::copy(rcon2.begin(), rcon2.end(), pool_r + ip_rcon2);
  std::copy(jcon1.begin(), jcon1.end(), pool_i + ip_jcon1);
  std::copy(jcon2.begin(), jcon2.end(), pool_i + ip_jcon2);
  std::copy(scon2.begin(), scon2.end(), pool_r + ip_scon2);
  pool_i[ip_scratch_1 + 4 + 2] = 1;
  pool_i[ip_scratch_1 + 4 + 3] = 1;

  // A user spring between nodes 1 and 2 comes first.
  grow_spring_arrays(1);
  spring_state.spring_count = 1;
  pool_i[ip_spring_ptr_sn] = pool_i[ip_spring_ptr_mn] = 1;
  pool_i[ip_spring_ptr_sn + 1] = pool_i[ip_spring_ptr_mn + 1] = 2;
  pool_i[ip_spring_sn] = 1;
  pool_i[ip_spring_mn] = 2;

  const MergeSpringSizes sizes = count_merge_springs();
  EXPECT_EQ(sizes.springs, 2);
  EXPECT_EQ(sizes.slave_entries, 4);
  EXPECT_EQ(sizes.master_entries, 3);
  grow_spring_arrays(sizes.springs);
  grow_spring_group_entries(sizes.slave_entries, sizes.master_entries);
  add_merge_springs();
  ASSERT_EQ(spring_state.merge_spring_count, 2);
  EXPECT_EQ(slave_entries(2) + slave_entries(3), sizes.slave_entries);
  EXPECT_EQ(master_entries(2) + master_entries(3), sizes.master_entries);

  // Spring 2 (node 3): the force acts on node 3 alone, its velocity is the
  // coupling combination; masters with (position, velocity) = (second, first).
  const std::int32_t s = pool_i[ip_spring_ptr_sn + 1];
  const double expected_slave[3][3] = {{3, 1.0, 0.5}, {1, 0.0, 0.25}, {2, 0.0, 0.25}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(pool_i[ip_spring_sn + s - 1 + i], expected_slave[i][0]);
    EXPECT_EQ(pool_r[ip_spring_ssf + 2 * (s - 1 + i)], expected_slave[i][1]);
    EXPECT_EQ(pool_r[ip_spring_ssf + 2 * (s - 1 + i) + 1], expected_slave[i][2]);
  }
  const std::int32_t m = pool_i[ip_spring_ptr_mn + 1];
  EXPECT_EQ(pool_i[ip_spring_mn + m - 1], 1);
  EXPECT_EQ(pool_r[ip_spring_msf + 2 * (m - 1)], 0.5);
  EXPECT_EQ(pool_r[ip_spring_msf + 2 * (m - 1) + 1], 0.6);

  // Masses: spring 2 takes min(2, 5, 6) = 2; spring 3 min(3, 2) = 2 from the
  // masses before this routine, although spring 2 raised node 3 to 4.
  setup_merge_springs();
  EXPECT_EQ(field(2, spring_field::mass), 2.0);
  EXPECT_EQ(field(3, spring_field::mass), 2.0);
  EXPECT_DOUBLE_EQ(mass(1), 5.0 + 0.5 * 2.0);
  EXPECT_DOUBLE_EQ(mass(2), 6.0 + 0.5 * 2.0);
  EXPECT_DOUBLE_EQ(mass(3), 2.0 + 2.0 + 2.0);
  EXPECT_DOUBLE_EQ(mass(4), 3.0 + 2.0);
  EXPECT_NEAR(field(3, spring_field::length), 1.0, 1e-15);
  // The user spring's record is left alone.
  EXPECT_EQ(field(1, spring_field::mass), 0.0);
}

TEST_F(MergeSprings, SpringsBeyondTheArraysEndTheRun) {
  nodes({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.25, 0.5, 0}}, {1, 1, 1, 1, 1});
  grow_spring_arrays(1);
  EXPECT_EXIT(add_face_merge_spring(2, 5, kFace, kWeights, kWeights, 2, 1), ::testing::ExitedWithCode(1), "");
  // A node that is not in the model is refused the same way.
  EXPECT_EXIT(add_face_merge_spring(1, 9, kFace, kWeights, kWeights, 2, 1), ::testing::ExitedWithCode(1), "");
  // Every node carries itself; node 5 is flagged, but the arrays were not
  // grown for its spring.
  db_extend_long("ip_icon1", 0, 6, "i");
  db_extend_long("ip_icon2", 0, 5, "i");
  db_extend_long("ip_rcon2", 0, 5, "r");
  db_extend_long("ip_jcon1", 0, 12, "i");
  for (int i = 0; i < 6; ++i) pool_i[ip_icon1 + i] = i + 1;
  for (int i = 0; i < 5; ++i) pool_i[ip_icon2 + i] = i + 1;
  for (int i = 0; i < 12; ++i) pool_i[ip_jcon1 + i] = 1;
  pool_i[ip_scratch_1 + 5 + 4] = 1;
  EXPECT_EQ(count_merge_springs().springs, 1);
  EXPECT_EXIT(
      {
        spring_state.merge_spring_count = 1;
        add_merge_springs();
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
