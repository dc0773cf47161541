// Selective mass scaling on one linear tetrahedron: the element matrix for
// the set-up, increment and removal cases, the scaled sparse matrix of the
// build, and the solve of M a = f with its masks and its warning.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <functional>
#include <set>
#include <utility>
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
