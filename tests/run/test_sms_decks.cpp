// Selective mass scaling through the executable: the scaled decks of
// tests/decks/sms run against their unscaled twins. The added mass acts
// only on relative nodal motion, so a translating block keeps its motion
// and a bar's slow mode its period, while the element time step grows by
// sqrt(1 + 0.9 s).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class SmsDeck : public quentar_test::RunFolder {
 protected:
  struct Result {
    History nodes, energy, steps;
    std::string output;
  };
  // Runs a deck in a sub-folder of its own and reads its histories.
  Result run(const std::string& deck_folder, const std::string& deck) {
    const std::filesystem::path sub = folder_ / deck;
    std::filesystem::create_directories(sub);
    const quentar_test::RunResult r =
        quentar_test::run_quentar("i='" + quentar_test::deck_path(deck_folder, deck) + "'", sub);
    EXPECT_EQ(r.status, 0) << r.output;
    Result out{read_history(sub / "node.out"), read_history(sub / "energy.out"), read_history(sub / "dt.out"),
               r.output};
    EXPECT_FALSE(out.energy.rows.empty()) << deck;
    EXPECT_FALSE(out.steps.rows.empty()) << deck;
    return out;
  }
};

double first_element_step(const History& steps) {
  return steps.rows.front()[steps.column("Element time step size")];
}

// Value of column c at time t, linear between rows.
double at_time(const std::vector<std::vector<double>>& rows, int c, double t) {
  for (std::size_t k = 1; k < rows.size(); ++k)
    if (rows[k][0] >= t) {
      const double w = (t - rows[k - 1][0]) / (rows[k][0] - rows[k - 1][0]);
      return rows[k - 1][c] + w * (rows[k][c] - rows[k - 1][c]);
    }
  return std::nan("");
}

TEST_F(SmsDeck, DampedBlockTranslatesAsWithoutScalingWithTheLargerStep) {
  const Result plain = run("sms", "block_damped.k");
  const Result scaled = run("sms", "block_damped_sms.k");
  EXPECT_EQ(scaled.output.find("Slow convergence"), std::string::npos);
  // s = 3: the element step grows by sqrt(1 + 2.7).
  EXPECT_NEAR(first_element_step(scaled.steps) / first_element_step(plain.steps), std::sqrt(3.7), 1e-4);

  // Node 44 (a far corner): the velocity follows the unscaled run (the two
  // step sizes differ by 0.2 % of v at most) and v0 exp(-c t); the
  // acceleration is the damping force over the lumped mass, -c v, in every
  // direction (the velocity written lags the force by up to c dt < 0.4 %).
  const auto a = plain.nodes.rows_of("Node id", 44);
  const auto b = scaled.nodes.rows_of("Node id", 44);
  ASSERT_GE(b.size(), 20u);
  const int vx = scaled.nodes.column("X-velocity");
  const int ax = scaled.nodes.column("X-acceleration");
  const double v0[3] = {10, -4, 2};
  for (const auto& r : b) {
    if (r[0] < 1e-6 || r[0] > a.back()[0]) continue;
    for (int d = 0; d < 3; ++d) {
      EXPECT_NEAR(r[vx + d], at_time(a, vx + d, r[0]), 3e-3 * std::abs(v0[d])) << "t = " << r[0];
      EXPECT_NEAR(r[vx + d], v0[d] * std::exp(-2e4 * r[0]), 5e-3 * std::abs(v0[d])) << "t = " << r[0];
      EXPECT_NEAR(r[ax + d] / r[vx + d], -2e4, 5e-3 * 2e4) << "t = " << r[0];
    }
  }
}

// Time of the largest elastic energy in the first 5 us (a quarter period of
// the bar's axial mode).
double quarter_period(const History& energy) {
  const int c = energy.column("Internal - elastic energy");
  double best = -1, t = std::nan("");
  for (const auto& r : energy.rows)
    if (r[0] <= 5e-6 && r[c] > best) {
      best = r[c];
      t = r[0];
    }
  return t;
}

TEST_F(SmsDeck, BarKeepsItsSlowModeWhileTheStepDoubles) {
  const Result plain = run("motion", "free_bar_vibrate.k");
  const Result scaled = run("sms", "bar_vibrate_sms.k");
  EXPECT_NEAR(first_element_step(scaled.steps) / first_element_step(plain.steps), 2.0, 1e-4);
  const double t0 = quarter_period(plain.energy);
  const double t1 = quarter_period(scaled.energy);
  ASSERT_NEAR(t0, 15.5e-6 / 4, 0.05 * 15.5e-6 / 4);
  // Wave speed within 2 %: the quarter period agrees within 2 %.
  EXPECT_NEAR(t1 / t0, 1.0, 0.02);
}

}  // namespace

namespace {

TEST_F(SmsDeck, SpringbackBringsTheBarToRestAndEndsTheRun) {
  const Result r = run("sms", "springback_bar.k");
  const int k = r.energy.column("Kinetic  - physical energy of deformable bodies");
  ASSERT_GE(r.energy.rows.size(), 60u);
  double peak = 0.0;
  for (const auto& row : r.energy.rows) peak = std::max(peak, row[k]);
  ASSERT_GT(peak, 1e-3);
  // The phase ran past the termination time (5 us) and stopped the run at
  // rest.
  const auto& last = r.energy.rows.back();
  EXPECT_GT(last[0], 2e-5);
  EXPECT_LT(last[k], 1e-6 * peak) << "t = " << last[0];
  EXPECT_NE(r.output.find("total time"), std::string::npos);
}

// A tolerance that no motion can meet: the phase ends after its largest
// number of samples with a warning instead of running for ever.
TEST_F(SmsDeck, SpringbackThatNeverSettlesEndsAfterItsSampleLimit) {
  const Result r = run("sms", "springback_unsettled.k");
  EXPECT_NE(r.output.find(" Warning: springback has not settled after 100000 samples; the phase ends"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Termination at time"), std::string::npos);
  ASSERT_FALSE(r.energy.rows.empty());
  EXPECT_GT(r.energy.rows.back()[0], 1e-6);
}

}  // namespace
