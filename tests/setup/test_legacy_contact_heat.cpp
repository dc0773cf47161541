// Heat transfer at "*CONTACT_LEGACY" interfaces: the shares of the master
// faces around a contact point as a table of cases, and two cubes set up
// in-process with the lower cube's top face under the four bottom corners of
// the upper cube. The cases put the heat-transfer curve into the
// definition's record themselves, so that each can take it away again.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/contact/legacy_contact.h"
#include "core/database/named_arrays.h"
#include "core/database/pools.h"
#include "core/database/run_state.h"
#include "core/expressions/curve_queries.h"
#include "core/loads/thermal.h"
#include "core/mesh/element_types.h"
#include "core/mesh/material_codes.h"
#include "core/mesh/material_history.h"
#include "core/mesh/model_counts.h"
#include "core/setup/setup_driver.h"
#include "tests/setup/setup_test_support.h"

namespace {

using setup_test::cube_nodes;

// ------------------------------------------------------------ face shares

// A quadrilateral face with corners 1-4 and neighbours 11-14 (as global
// faces), taken from its own side unless reversed.
struct SharesCase {
  const char* name;
  double xi, eta;
  bool reversed;
  double w_face, w_xi, w_eta, w_corner;
  int xi_face, eta_face, corner_node;
};

// The case's name, in the test list and its failures, in place of its bytes.
void PrintTo(const SharesCase& c, std::ostream* os) { *os << c.name; }

class LegacyShares : public ::testing::TestWithParam<SharesCase> {};

TEST_P(LegacyShares, WeightsNeighboursAndNearestCorner) {
  const SharesCase& c = GetParam();
  const int corners[4] = {1, 2, 3, 4};
  const int neighbours[4] = {11, 12, 13, 14};
  const MasterShares m = master_shares(corners, c.reversed ? -1 : 1, neighbours, c.xi, c.eta);
  EXPECT_TRUE(m.quad);
  EXPECT_NEAR(m.w_face, c.w_face, 1e-12);
  EXPECT_NEAR(m.w_xi, c.w_xi, 1e-12);
  EXPECT_NEAR(m.w_eta, c.w_eta, 1e-12);
  EXPECT_NEAR(m.w_corner, c.w_corner, 1e-12);
  EXPECT_EQ(m.xi_face, c.xi_face);
  EXPECT_EQ(m.eta_face, c.eta_face);
  EXPECT_EQ(m.corner_node, c.corner_node);
}

TEST(LegacySharesOfATriangle, TheFaceAloneWhereverThePoint) {
  const int corners[4] = {1, 2, 3, 0};
  const int neighbours[4] = {11, 12, 13, 0};
  for (const int orientation : {1, -1}) {
    const MasterShares m = master_shares(corners, orientation, neighbours, 0.9, std::nan(""));
    EXPECT_FALSE(m.quad);
    EXPECT_EQ(m.w_face, 1.0);
    EXPECT_EQ(m.w_xi + m.w_eta + m.w_corner, 0.0);
    EXPECT_EQ(m.corner_node, 0);
  }
  // From the reversed side corners 2 and 3 swap, neighbours 1 and 2.
  const MasterShares r = master_shares(corners, -1, neighbours, 0.0, 0.0);
  EXPECT_EQ(r.corners[1], 3);
  EXPECT_EQ(r.neighbours[0], 12);
  EXPECT_EQ(r.neighbours[1], 11);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyShares,
    ::testing::Values(
        // The centre: the face alone.
        SharesCase{"centre", 0.0, 0.0, false, 1.0, 0.0, 0.0, 0.0, 14, 11, 3},
        // Near the xi > 0 edge: neighbour 2 and the faces around corner 3.
        SharesCase{"xi_side", 0.8, 0.2, false, 0.501, 0.2994, -0.2994, 0.499, 12, 13, 3},
        // eta < 0 and |eta| > |xi|: neighbour 1, across corners 1 and 2.
        SharesCase{"eta_below", 0.1, -0.7, false, 1.0 - 0.499 * 0.8, -0.499 * 0.6, 0.499 * 0.6, 0.499 * 0.8,
                   12, 11, 2},
        // Outside the face: clamped to its corner 1.
        SharesCase{"clamped", -3.0, -2.0, false, 0.002, 0.0, 0.0, 0.998, 14, 11, 1},
        // From the reversed side corners 2 and 4 swap and the neighbours
        // become (3, 2, 1, 4).
        SharesCase{"reversed", -0.5, 0.6, true, 1.0 - 0.499 * 1.1, -0.499 * 0.1, 0.499 * 0.1, 0.499 * 1.1, 14, 11,
                   2}),
    [](const ::testing::TestParamInfo<SharesCase>& info) { return std::string(info.param.name); });

// ------------------------------------------------------- two cubes in contact

// Unit cubes of density 1 and heat capacity 1 (thermal mass 1 each, 0.5 on
// the points next to a face), the lower one (part 1, master) at 300, the
// upper one (part 2, slave) at 400. Curve 5 gives the coefficient h = p.
std::string stacked_cubes() {
  std::string upper;
  for (int k = 0; k < 8; ++k) {
    static constexpr double kCorners[8][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1},
                                              {0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
    upper += std::to_string(11 + k) + ", " + std::to_string(kCorners[k][0]) + ", " + std::to_string(kCorners[k][1]) +
             ", " + std::to_string(kCorners[k][2]) + "\n";
  }
  return "*UNIT_SYSTEM\n1\n*NODE\n" + cube_nodes(1) + upper +
         "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n2, 2, 11, 12, 13, 14, 15, 16, 17, 18\n"
         "*PART\n\"cold\"\n1, 1\n*PART\n\"hot\"\n2, 1\n"
         "*PROP_THERMAL\n1, 0.0, 1.0, 1.0, 0.9, 300.0, 0.0, 1\n"
         "*MAT_ELASTIC\n\"soft\"\n1, 1.0, 1.0e3, 0.3, 0, 1\n"
         "*INITIAL_TEMPERATURE\n6, 1, 0, 300.0\n*INITIAL_TEMPERATURE\n6, 2, 0, 400.0\n"
         "*CONTACT_LEGACY\n"
         "         1         6         2         6       0.0       0.0       0.0       0.0\n"
         "         1       0.0         0         0       0.0       0.0       0.0         0\n"
         "         0         0         0\n"
         "*CURVE\n\"h of p\"\n5\n0.0, 0.0\n10.0, 10.0\n";
}

using LegacyHeat = setup_test::SetupTest;

struct Heat {
  double cold = 0.0, hot = 0.0;  // sums of C T over the points of each cube
  double t_cold_top = 0.0, t_hot_bottom = 0.0;
};

Heat heat_of_cubes() {
  Heat h;
  for (int e = 1; e <= 2; ++e) {
    const int position = temperature_position(e, ELEMENT_HEXL);
    for (int p = 1; p <= 8; ++p) {
      const double t = get_ip_history(e, ELEMENT_HEXL, p, position);
      (e == 1 ? h.cold : h.hot) += 0.125 * t;
    }
  }
  h.t_cold_top = get_ip_history(1, ELEMENT_HEXL, 5, temperature_position(1, ELEMENT_HEXL));
  h.t_hot_bottom = get_ip_history(2, ELEMENT_HEXL, 1, temperature_position(2, ELEMENT_HEXL));
  return h;
}

TEST_F(LegacyHeat, CubesExchangeHeatAtTheConductanceOfTheContactAndLoseNone) {
  struct Case {
    const char* name;
    std::function<void()> change;  // applied after the contact state is set
    bool exchanges;
  };
  const std::vector<Case> cases = {
      {"in contact", [] {}, true},
      {"before birth", [] { legacy_real(1, 3) = 0.5; }, false},
      {"after death", [] { legacy_real(1, 4) = 0.05; }, false},
      {"no thermal function", [] { legacy_int(1, 15) = 0; }, false},
      {"zero pressure gives h = 0", [] { std::fill_n(pool_s + ip_cont_pressure, model_counts.node_count, 0.0f); },
       false},
      {"free slave nodes",
       [] {
         for (int e = pool_i[ip_cont_ptr_sn]; e < pool_i[ip_cont_ptr_sn + 1]; ++e)
           pool_i[ip_node_free + pool_i[ip_cont_snode + e - 1] - 1] = 1;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup_test::SetupTest::TearDown();
    setup_test::SetupTest::SetUp();
    parse(stacked_cubes());
    setup_model();
    ASSERT_EQ(model_counts.legacy_contact_count, 1);
    ASSERT_GT(temperature_position(1, ELEMENT_HEXL), 0);
    ASSERT_FALSE(named_array_empty(POOL_I, named_slot::ip_node_free));
    const Heat before = heat_of_cubes();
    ASSERT_NEAR(before.t_cold_top, 300.0, 1e-9);
    ASSERT_NEAR(before.t_hot_bottom, 400.0, 1e-9);

    // The master face entry of the lower cube's top face.
    int top = 0;
    for (int d = pool_i[ip_cont_ptr_mf]; d < pool_i[ip_cont_ptr_mf + 1]; ++d) {
      const int f = pool_i[ip_cont_mface + d - 1];
      if (pool_r[ip_face_norm + 3 * std::int64_t{f - 1} + 2] > 0.9) top = d;
    }
    ASSERT_GT(top, 0);
    // Every bottom corner of the upper cube touches it at the matching
    // corner, with the contact pressure p = 1 over its share of the face.
    int touching = 0;
    for (int e = pool_i[ip_cont_ptr_sn]; e < pool_i[ip_cont_ptr_sn + 1]; ++e) {
      const int n = pool_i[ip_cont_snode + e - 1];
      const double* x = pool_r + ip_node_coord + 3 * std::int64_t{n - 1};
      if (std::fabs(x[2] - 1.0) > 1e-9) continue;
      ++touching;
      pool_i[ip_cont_idface + e - 1] = top;
      pool_r[ip_cont_parloc + 4 * std::int64_t{e - 1}] = x[0] < 0.5 ? -1.0 : 1.0;
      pool_r[ip_cont_parloc + 4 * std::int64_t{e - 1} + 1] = x[1] < 0.5 ? -1.0 : 1.0;
      // Area 0.75 of a cube corner, of which the bottom face holds a third.
      ASSERT_NEAR(pool_r[ip_node_area + n - 1], 0.75, 1e-9);
      pool_s[ip_cont_pressure + n - 1] = 0.25f;
    }
    ASSERT_EQ(touching, 4);
    legacy_int(1, 15) = curve_u2i(5, 0);
    ASSERT_GT(legacy_int(1, 15), 0);
    const RunClock saved_clock = run_clock;
    run_clock.time = 0.1;
    run_clock.dt = 1e-3;
    c.change();
    const double e1 = pool_r[ip_part_rdata + 41], e2 = pool_r[ip_part_rdata + 100 + 41];

    legacy_contact_heat_transfer();
    run_clock = saved_clock;

    const Heat after = heat_of_cubes();
    EXPECT_NEAR(after.cold + after.hot, before.cold + before.hot, 1e-9);
    // Per corner: G = dt x 0.25 x h with h = 1, thermal masses 0.5 on
    // either side, and q = -100 G (1 - exp(-x)) / x with x = 4 G.
    const double g = 1e-3 * 0.25, x = 4.0 * g;
    const double q = c.exchanges ? 4.0 * 100.0 * g * (1.0 - std::exp(-x)) / x : 0.0;
    EXPECT_NEAR(after.cold - before.cold, q, 1e-12);
    EXPECT_NEAR(after.t_cold_top - 300.0, q / 0.5, 1e-12);
    EXPECT_NEAR(after.t_hot_bottom - 400.0, -q / 0.5, 1e-12);
    // Only the points next to the contact faces change.
    EXPECT_EQ(get_ip_history(1, ELEMENT_HEXL, 1, temperature_position(1, ELEMENT_HEXL)), 300.0);
    EXPECT_EQ(get_ip_history(2, ELEMENT_HEXL, 5, temperature_position(2, ELEMENT_HEXL)), 400.0);
    // The parts book the heat, and the faces are fully covered.
    EXPECT_NEAR(pool_r[ip_part_rdata + 41] - e1, q, 1e-12);
    EXPECT_NEAR(pool_r[ip_part_rdata + 100 + 41] - e2, -q, 1e-12);
    const int top_face = pool_i[ip_cont_mface + top - 1];
    EXPECT_NEAR(pool_r[ip_face_shield + top_face - 1], c.exchanges ? 1.0 : 0.0, 1e-12);
  }
}

}  // namespace
