// Selective mass scaling on one linear tetrahedron: the element matrix for
// the set-up, increment and removal cases, the scaled sparse matrix of the
// build, and the solve of M a = f with its masks and its warning.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "core/integration/selective_mass.h"
#include "core/mesh/element_types.h"
#include "tests/integration/integration_fixture.h"

namespace {

constexpr double kMass = 2.4;  // element mass; a quarter on each node

class SelectiveMass : public IntegrationPools {
 protected:
  // One tetrahedron of part 1 with SMS factor s (nodes 1-4), plus `extra`
  // nodes that belong to no element.
  // `before_fill` runs between the two passes of the build (tied nodes and
  // prescribed motion enter the values, not the pattern).
  void make_tet(double s, int extra = 0, const std::function<void()>& before_fill = {}) {
    const int n = 4 + extra;
    make_nodes(n);
    extend("ip_tetl_node", 4, "i");
    extend("ip_tetl_pid", 1, "i");
    extend("ip_tetl_mass", 1, "r");
    extend("ip_tetl_mscale", 2, "r");
    extend("ip_tetl_stiffness", 6, "r");
    extend("ip_tetl_sms", 2, "s");
    extend("ip_part_rdata", 100, "r");
    model_counts.element_type_counts[ELEMENT_TETL - 1] = 1;
    model_counts.part_count = 1;
    model_flags.sms_active = 1;
    for (int i = 0; i < 4; ++i) pool_i[ip_tetl_node + i] = i + 1;
    pool_i[ip_tetl_pid] = 1;
    pool_r[ip_tetl_mass] = kMass;
    pool_r[ip_part_rdata + 4] = s;
    for (int i = 1; i <= 4; ++i) m(i) = kMass / 4;
    extend("ip_sms_reorder", 2 * n, "i");
    extend("ip_sms_row", n + 1, "i");
    const std::int64_t length = sms_build_system(1);
    extend("ip_sms_col", length, "i");
    extend("ip_sms_bc", 3 * n, "i");
    extend("ip_sms_val", length, "s");
    extend("ip_sms_precon", n, "r");
    extend("ip_sms_nsf", n, "r");
    if (before_fill) before_fill();
    EXPECT_EQ(sms_build_system(2), length);
    for (int k = 0; k < 3 * n; ++k) pool_i[ip_sms_bc + k] = 1;
  }
  void solve() { sms_solve(pool_r + ip_scratch_2 + 3 * std::int64_t{model_counts.node_count}); }
};

TEST_F(SelectiveMass, ElementMatrixOfTheSetUpTheIncrementAndTheRemoval) {
  make_tet(2.0);
  std::int32_t nodes[kMaxElementNodes];
  float block[kSmsBlock * kSmsBlock];
  struct Case {
    double s, c, d, diag, off;
  };
  // Set-up: off-diagonal s m / 12, no diagonal. Growth from 1.1 to 1.21:
  // both use c - max(1, d) = c - d = 0.11. Removal (c = 0, d = 3): minus
  // three times the set-up matrix. s = 0: the diagonal alone.
  const Case cases[] = {{2.0, 1.0, 0.0, 0.0, kMass / 6},
                        {2.0, 1.21, 1.1, 2.0 * 0.11 * 3 * kMass / 12, 2.0 * 0.11 * kMass / 12},
                        {2.0, 0.0, 3.0, 0.0, -3 * kMass / 6},
                        {0.0, 1.21, 1.1, 0.11 * 3 * kMass / 12, 0.0}};
  for (const Case& c : cases) {
    sms_element_matrix(1, ELEMENT_TETL, c.s, c.c, c.d, nodes, block);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(nodes[i], i + 1);
      for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(block[i * kSmsBlock + j], i == j ? c.diag : c.off, 1e-6) << c.c << " " << i << j;
    }
  }
}

TEST_F(SelectiveMass, BuildScalesTheDiagonalToOneHalfAndKeepsTheRowSums) {
  make_tet(2.0);
  // Stored diagonal m/4 + 3 m/6 before scaling: scaled to 0.5 (halved).
  const double diag = kMass / 4 + 3 * kMass / 6;
  for (int i = 1; i <= 4; ++i) {
    const int k = pool_i[ip_sms_row + i - 1];
    EXPECT_EQ(pool_i[ip_sms_col + k - 1], i);
    EXPECT_NEAR(pool_s[ip_sms_val + k - 1], 0.5, 1e-7);
    EXPECT_NEAR(pool_r[ip_sms_precon + i - 1], 1 / std::sqrt(diag), 1e-7);  // single-precision diagonal
    EXPECT_NEAR(pool_r[ip_sms_nsf + i - 1], diag / (kMass / 4), 1e-6);
    // Row i holds the columns above it.
    EXPECT_EQ(pool_i[ip_sms_row + i] - k, 1 + 4 - i);
  }
}

TEST_F(SelectiveMass, UniformForceGivesTheRigidAccelerationAndMasksHold) {
  make_tet(5.0);
  const double force[3] = {3.0, -1.5, 0.75};
  for (int i = 1; i <= 4; ++i)
    for (int d = 0; d < 3; ++d) f(i)[d] = force[d] / 4;  // force m_i F / M
  solve();
  for (int i = 1; i <= 4; ++i)
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(a(i)[d], force[d] / kMass, 1e-6 * std::abs(force[d] / kMass));

  // A force on one node: the momentum balance still holds (sum m a = F),
  // and the other nodes are pulled along by the added mass.
  for (int i = 1; i <= 4; ++i) f(i)[0] = f(i)[1] = f(i)[2] = 0.0;
  f(2)[0] = 1.0;
  solve();
  double sum = 0.0;
  for (int i = 1; i <= 4; ++i) sum += m(i) * a(i)[0];
  EXPECT_NEAR(sum, 1.0, 1e-6);
  EXPECT_GT(a(1)[0], 0.0);
  EXPECT_LT(a(1)[0], a(2)[0]);

  // Code 7 fixes all three, code 1 only x.
  bc(1) = 7;
  bc(2) = 1;
  f(2)[1] = 2.0;
  solve();
  for (int d = 0; d < 3; ++d) EXPECT_EQ(a(1)[d], 0.0);
  EXPECT_EQ(a(2)[0], 0.0);
  EXPECT_NE(a(2)[1], 0.0);
}

TEST_F(SelectiveMass, ANodeWithoutMassUnderForceWarnsWithTheStep) {
  make_tet(1.0, 1);
  f(5)[2] = 1.0;
  testing::internal::CaptureStdout();
  solve();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" Warning: Slow convergence in SMS\n"), std::string::npos) << out;
  EXPECT_NE(out.find("direction 3"), std::string::npos) << out;
  EXPECT_NE(out.find("relative residual"), std::string::npos) << out;
  EXPECT_EQ(a(5)[2], a(5)[2]);  // no NaN

  // All forces zero: no iteration, no warning, zero accelerations.
  f(5)[2] = 0.0;
  testing::internal::CaptureStdout();
  solve();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(a(i)[0], 0.0);
}

// M v with the stored matrix (upper triangle, halved diagonal, scaled by
// the row factors): what the solve inverts, unscaled.
std::vector<double> mass_times(const std::vector<double>& v) {
  const int n = model_counts.node_count;
  std::vector<double> out(v.size(), 0.0);
  const double* p = pool_r + ip_sms_precon;
  for (int a = 1; a <= n; ++a)
    for (int k = pool_i[ip_sms_row + a - 1]; k < pool_i[ip_sms_row + a]; ++k) {
      const int b = pool_i[ip_sms_col + k - 1];
      const double w = static_cast<double>(pool_s[ip_sms_val + k - 1]) / (p[a - 1] * p[b - 1]);
      for (int d = 0; d < 3; ++d) {
        out[3 * (a - 1) + d] += w * v[3 * (b - 1) + d];
        out[3 * (b - 1) + d] += w * v[3 * (a - 1) + d];
      }
    }
  return out;
}

double half_v_mv(const std::vector<double>& v) {
  const std::vector<double> mv = mass_times(v);
  double e = 0.0;
  for (std::size_t k = 0; k < v.size(); ++k) e += 0.5 * v[k] * mv[k];
  return e;
}

double lumped_kinetic(const std::vector<double>& v) {
  double e = 0.0;
  for (int a = 1; a <= model_counts.node_count; ++a)
    for (int d = 0; d < 3; ++d) e += 0.5 * pool_r[ip_node_mass + a - 1] * v[3 * (a - 1) + d] * v[3 * (a - 1) + d];
  return e;
}

// The kinetic energy that the matrix adds to the lumped one is 1/2 v.Mv
// minus the lumped part, for the set-up matrix and after a mass-scaling
// increment of the time-step stage, and nothing for a rigid translation.
TEST_F(SelectiveMass, KineticEnergyOfTheMatrixBeyondTheLumpedMasses) {
  make_tet(2.0);
  const std::vector<double> rigid = {1.5, -2.0, 0.5, 1.5, -2.0, 0.5, 1.5, -2.0, 0.5, 1.5, -2.0, 0.5};
  EXPECT_NEAR(sms_kinetic_energy(rigid.data()), 0.0, 1e-12);
  EXPECT_NEAR(half_v_mv(rigid), lumped_kinetic(rigid), 1e-6 * lumped_kinetic(rigid));
  const std::vector<double> v = {0.3, -1.0, 2.0, -0.7, 0.4, 1.1, 1.9, 0.0, -0.5, 0.2, 0.8, -1.6};
  const double added = sms_kinetic_energy(v.data());
  EXPECT_GT(added, 0.0);
  EXPECT_NEAR(added, half_v_mv(v) - lumped_kinetic(v), 1e-5 * half_v_mv(v));

  // The time-step stage raises the element's mass-scale factor from 1 to
  // 1.5: the increment enters the matrix and both factors.
  std::int32_t nodes[kMaxElementNodes];
  float block[kSmsBlock * kSmsBlock];
  sms_element_matrix(1, ELEMENT_TETL, 2.0, 1.5, 1.0, nodes, block);
  sms_assemble_element(ELEMENT_TETL, nodes, block);
  pool_r[ip_tetl_mscale] = pool_r[ip_tetl_mscale + 1] = 1.5;
  EXPECT_GT(sms_kinetic_energy(v.data()), added);
  EXPECT_NEAR(sms_kinetic_energy(v.data()), half_v_mv(v) - lumped_kinetic(v), 1e-5 * half_v_mv(v));
}

// A node stopped by a constraint (the first step of an impact) drags the
// others through the coupled mass: the free components keep their momentum
// M v, so the kinetic energy falls by at least the stopped node's lumped
// share instead of rising by the relative motion the stop creates.
TEST_F(SelectiveMass, StoppedNodeDragsTheOthersWithoutImpulseOnThem) {
  make_tet(5.0);
  std::vector<double> v(12, 0.0);
  for (int a = 0; a < 4; ++a) v[3 * a + 2] = -190.0;
  const std::vector<double> before = v;
  const std::vector<double> momentum = mass_times(before);
  // Nothing changed: nothing solved, nothing moves.
  const std::vector<double> none(12, 0.0);
  EXPECT_FALSE(sms_follow_imposed_changes(none.data(), v.data()));
  EXPECT_EQ(v, before);

  std::vector<double> change(12, 0.0);
  change[2] = 190.0;
  v[2] = 0.0;
  const double stopped_alone = half_v_mv(v);  // the others kept their velocity
  EXPECT_GT(stopped_alone, lumped_kinetic(v));
  ASSERT_TRUE(sms_follow_imposed_changes(change.data(), v.data()));
  EXPECT_EQ(v[2], 0.0);
  const std::vector<double> after = mass_times(v);
  for (int k = 3; k < 12; ++k) EXPECT_NEAR(after[k], momentum[k], 1e-5 * 190.0 * kMass) << k;
  for (int a = 1; a < 4; ++a) {
    EXPECT_GT(v[3 * a + 2], -190.0);
    EXPECT_LT(v[3 * a + 2], 0.0);
  }
  EXPECT_LE(half_v_mv(v), half_v_mv(before) - 0.5 * (kMass / 4) * 190.0 * 190.0);
  EXPECT_LT(half_v_mv(v), stopped_alone);
}

}  // namespace

namespace {

// Prescribed-motion entries of nodes: (node, direction 1-6, local system).
void prescribe(std::initializer_list<std::array<int, 3>> entries, int n) {
  db_extend_long("ip_node_ptr_pre", 1, 6 * std::int64_t{n + 1}, "i");
  db_extend_long("ip_node_ipresc", 1, 10 * static_cast<std::int64_t>(entries.size()), "i");
  // Entries in direction order, then node order (the pointer layout).
  int k = 1;
  for (int j = 1; j <= 6; ++j)
    for (int a = 1; a <= n + 1; ++a) {
      pool_i[ip_node_ptr_pre + 6 * std::int64_t{a - 1} + j - 1] = k;
      for (const auto& e : entries)
        if (e[0] == a && e[1] == j) {
          pool_i[ip_node_ipresc + 10 * std::int64_t{k - 1} + 3] = e[2];
          pool_i[ip_node_ipresc + 10 * std::int64_t{k - 1} + 4] = a;
          ++k;
        }
    }
}

}  // namespace

// Tied nodes hand their diagonal to their masters and lose their coupling;
// prescribed motion in a local system, or translations and rotations
// prescribed on the two nodes of a pair, decouple the pair. The removed
// entries leave the compacted pattern.
TEST_F(SelectiveMass, TiedNodesAndPrescribedMotionDecoupleTheirEntries) {
  const double full = kMass / 4 + 3 * kMass / 6;  // unscaled diagonal of every node
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::set<std::pair<int, int>> kept;  // off-diagonal entries (row < column)
    double diagonal_1;                   // unscaled diagonal of node 1
  };
  const Case cases[] = {
      {"node 4 tied to node 1",
       [] {
         pool_i[ip_jcon_ptr_node + 1] = 2;
         pool_i[ip_jcon_node] = 4;
         pool_i[ip_jcon1 + 2 * 4] = 2;  // node 4: master entry 1
         pool_i[ip_jcon2] = 1;
         pool_r[ip_scon2 + 2] = 1.0;
       },
       {{1, 2}, {1, 3}, {2, 3}},
       2 * full},
      {"node 2 in a local system", [] { prescribe({{2, 1, 3}}, 4); }, {{1, 3}, {1, 4}, {3, 4}}, full},
      {"translation on 1, rotation on 3", [] { prescribe({{1, 1, 0}, {3, 5, 0}}, 4); },
       {{1, 2}, {1, 4}, {2, 3}, {2, 4}, {3, 4}}, full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    make_tet(2.0, 0, c.setup);
    std::set<std::pair<int, int>> kept;
    for (int r = 1; r <= 4; ++r) {
      const int first = pool_i[ip_sms_row + r - 1];
      EXPECT_EQ(pool_i[ip_sms_col + first - 1], r);
      for (int k = first + 1; k < pool_i[ip_sms_row + r]; ++k) kept.insert({r, pool_i[ip_sms_col + k - 1]});
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_NEAR(pool_r[ip_sms_precon], 1 / std::sqrt(c.diagonal_1), 1e-6);
  }
}
