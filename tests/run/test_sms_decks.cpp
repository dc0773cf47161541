// Selective mass scaling through the executable: the scaled decks of
// tests/decks/sms run against their unscaled twins. The added mass acts
// only on relative nodal motion, so a translating block keeps its motion
// and a bar's slow mode its period, while the element time step grows by
// sqrt(1 + 0.9 s).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class SmsDeck : public quentar_test::RunFolder {
 protected:
  struct Result {
    History nodes, energy, steps, parts;
    std::string output;
  };
  // Runs a deck in a sub-folder of its own and reads its histories.
  Result run(const std::string& deck_folder, const std::string& deck) {
    return run_in(deck, "i='" + quentar_test::deck_path(deck_folder, deck) + "'");
  }
  // Runs a deck with its line `from` replaced by `to`, written into a
  // sub-folder of its own, and reads its histories.
  Result run_edited(const std::string& deck_folder, const std::string& deck, const std::string& from,
                    const std::string& to) {
    std::ifstream in(quentar_test::deck_path(deck_folder, deck));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return run_text(deck, text);
  }
  // Runs the deck `text`, written into the sub-folder `name`.
  Result run_text(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(folder_ / name);
    std::ofstream(folder_ / name / "deck.k") << text;
    return run_in(name, "i=deck.k");
  }

 private:
  Result run_in(const std::string& deck, const std::string& args) {
    const std::filesystem::path sub = folder_ / deck;
    std::filesystem::create_directories(sub);
    const quentar_test::RunResult r = quentar_test::run_quentar(args, sub);
    EXPECT_EQ(r.status, 0) << r.output;
    Result out{read_history(sub / "node.out"), read_history(sub / "energy.out"), read_history(sub / "dt.out"),
               std::filesystem::exists(sub / "part.out") ? read_history(sub / "part.out") : History{}, r.output};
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
  // acceleration is the damping force over the lumped mass, -c v(n - 1/2),
  // in every direction, and the velocity written is the next one,
  // v(n + 1/2) = (1 - c dt) v(n - 1/2): a / v = -c / (1 - c dt), 0.46 % above
  // c at this step. The iterative mass-scaling solve adds up to 0.12 % of
  // noise (measured); 0.3 % is allowed.
  const double dt = scaled.steps.rows.front()[scaled.steps.column("Time step size")];
  ASSERT_GT(dt, 0.0);
  const double ratio = -2e4 / (1.0 - 2e4 * dt);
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
      EXPECT_NEAR(r[ax + d] / r[vx + d], ratio, 3e-3 * 2e4) << "t = " << r[0];
    }
  }
}

// Time of the largest elastic energy in the first 5 us (a quarter period of
// the bar's axial mode).
double quarter_period(const History& energy) {
  const int c = energy.column("Internal - elastic energy");
  double best = -1, t = std::nan("");
  std::size_t at = 0;
  for (std::size_t k = 0; k < energy.rows.size(); ++k) {
    const auto& r = energy.rows[k];
    if (r[0] <= 5e-6 && r[c] > best) {
      best = r[c];
      t = r[0];
      at = k;
    }
  }
  // The peak of the parabola through the largest row and its neighbours:
  // the rows are an output interval apart, which the flat top of the
  // energy curve would otherwise put into the period.
  if (at > 0 && at + 1 < energy.rows.size()) {
    const auto &a = energy.rows[at - 1], &b = energy.rows[at], &d = energy.rows[at + 1];
    const double curvature = a[c] - 2.0 * b[c] + d[c];
    if (curvature < 0.0 && b[0] - a[0] > 0.0 && d[0] - b[0] > 0.0)
      t = b[0] + 0.5 * (a[c] - d[c]) / curvature * 0.5 * (d[0] - a[0]);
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

// The weighted element types (27-node hexahedra, cubic tetrahedra) carry
// node weights in their selective-mass matrix of their own, not the lumped
// fractions: every pair term has rows summing to zero, so the weights move
// no mass and no rigid motion. The vibrating bars of tests/decks/motion with
// s = 10/3 (the element step doubles): translating rigidly, their added
// kinetic energy stays 0 and the lumped kinetic energy and the balance stay
// at their first row; vibrating, the balance of the matrix the solve uses
// holds to 1e-4 of the energy (measured 3.8e-5, the five digits of
// energy.out; the unscaled bars 1.9e-5).
TEST_F(SmsDeck, WeightedTypesAddNoMassToRigidMotionAndKeepTheBalance) {
  const std::string sms = "*SMS\n         6         1 3.3333333       0.0       0.0\n*OUTPUT\n";
  // The second line of *INITIAL_VELOCITY: the axial velocity gradient.
  const std::string gradient = "0.02, 0, 0, 500, 0, 0\n", uniform = "0.02, 0, 0, 0, 0, 0\n";
  for (const char* deck : {"free_bar_vibrate_hexq.k", "free_bar_vibrate_tetc.k"}) {
    for (const bool rigid : {true, false}) {
      SCOPED_TRACE(std::string(deck) + (rigid ? " translating" : " vibrating"));
      const Result r = run_edited("motion", deck, gradient + "*OUTPUT\n", (rigid ? uniform : gradient) + sms);
      ASSERT_GE(r.energy.rows.size(), 50u);
      const int kinetic = r.energy.column("Kinetic  - physical energy of deformable bodies");
      const int added = r.energy.column("Kinetic  - non-physical energy of deformable bodies");
      const int balance = r.energy.column("Energy balance");
      const auto& first = r.energy.rows.front();
      for (const auto& row : r.energy.rows) {
        if (rigid) {
          EXPECT_EQ(row[kinetic], first[kinetic]) << "t = " << row[0];
          EXPECT_LE(std::abs(row[added]), 1e-9 * first[kinetic]) << "t = " << row[0];
          EXPECT_EQ(row[balance], first[balance]) << "t = " << row[0];
        } else {
          EXPECT_NEAR(row[balance], first[balance], 1e-4 * first[balance]) << "t = " << row[0];
        }
      }
    }
  }
}

// The added mass of the report's model information (0 when it has no line).
double reported_added_mass(const std::string& output) {
  const std::size_t at = output.find(" added mass ");
  return at == std::string::npos ? 0.0 : std::strtod(output.c_str() + at + 12, nullptr);
}

// Ordinary mass scaling (the *TIME minimum step 3e-7 s) under selective mass
// scaling goes into the selective matrix only: the diagonal of each
// element's block, s (c - 1) times its lumped masses (the pair terms move
// none of it). The free bars of tests/decks/motion at s = 10/3, translating
// at 0.5 m/s or vibrating about that drift, with both scalings and, as
// controls, with either alone: part.out's momentum is (mass + added mass) v,
// the report's added mass is part.out's, the translating bar's added kinetic
// energy is 1/2 (added mass) v^2 and constant, and the balance stays at its
// first row. Counting the lumped added mass on top of the matrix drifted the
// balance by 14 % and 18 % (vibrating) and the translating bar's added
// kinetic energy by 8 %; the drifts measured: both scalings 8.3e-5 (linear
// hexahedra) and 7.7e-5 (27-node), the minimum step alone 1.7e-3 and 8.8e-4
// (its added mass follows each step's element size, no ratchet), the
// selective scaling alone 5.6e-5 and 3.8e-5.
TEST_F(SmsDeck, MinimumStepMassIsCountedAsTheSolveMovesIt) {
  const std::string sms = "*SMS\n         6         1 3.3333333       0.0       0.0\n";
  const std::string gradient = "0.02, 0, 0, 500, 0, 0\n", uniform = "0.02, 0, 0, 0, 0, 0\n";
  struct Case {
    const char* deck;
    bool selective, minimum_step;
    double balance;  // vibrating: bound of the balance's drift
  };
  const Case cases[] = {
      {"free_bar_vibrate.k", true, true, 2e-4},       {"free_bar_vibrate.k", false, true, 3e-3},
      {"free_bar_vibrate.k", true, false, 2e-4},      {"free_bar_vibrate_hexq.k", true, true, 2e-4},
      {"free_bar_vibrate_hexq.k", false, true, 2e-3}, {"free_bar_vibrate_hexq.k", true, false, 2e-4},
  };
  const double v = 0.5;
  for (const Case& c : cases) {
    for (const bool rigid : {true, false}) {
      const std::string name = std::string(c.deck).substr(0, std::string(c.deck).size() - 2) +
                               (c.selective ? "_sms" : "") + (c.minimum_step ? "_min_step" : "") +
                               (rigid ? "_translating" : "_vibrating");
      SCOPED_TRACE(name);
      std::ifstream in(quentar_test::deck_path("motion", c.deck));
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const auto& [from, to] :
           {std::pair<std::string, std::string>{gradient, (rigid ? uniform : gradient) + (c.selective ? sms : "")},
            {"*TIME\n2e-05\n", c.minimum_step ? "*TIME\n2e-05, 0.9, 3e-7\n" : "*TIME\n2e-05\n"}}) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
      }
      const Result r = run_text(name, text);
      ASSERT_GE(r.energy.rows.size(), 50u);
      const auto total = r.parts.rows_of("Part id", 0);
      ASSERT_GE(total.size(), 50u);
      const int mass = r.parts.column("Physical mass");
      const int added = r.parts.column("Artificial mass added in mass scaling");
      const int momentum = r.parts.column("Momentum in X-direction");
      const int added_kinetic = r.parts.column("Non-physical kinetic energy");
      const double scaled = total.back()[added];
      if (c.minimum_step) {
        EXPECT_GT(scaled, 0.2 * total.back()[mass]);
      } else {
        EXPECT_EQ(scaled, 0.0);
      }
      // Three digits; the vibrating bar's added mass still moves after the
      // last row.
      if (rigid) {
        EXPECT_NEAR(reported_added_mass(r.output), scaled, 4e-3 * scaled);
      }
      // The first row holds the masses of the set-up, before the first step
      // scales them.
      for (std::size_t k = 1; k < total.size(); ++k) {
        const auto& row = total[k];
        const double m = row[mass] + row[added];
        EXPECT_NEAR(row[momentum], m * v, 1e-4 * m * v) << "t = " << row[0];
        if (rigid) {
          EXPECT_NEAR(row[added_kinetic], 0.5 * row[added] * v * v, 1e-4 * 0.5 * m * v * v) << "t = " << row[0];
        }
      }
      const int physical = r.energy.column("Kinetic  - physical energy of deformable bodies");
      const int kinetic = r.energy.column("Kinetic  - non-physical energy of deformable bodies");
      const int balance = r.energy.column("Energy balance");
      const auto& first = r.energy.rows.front();
      for (const auto& row : r.energy.rows) {
        if (rigid) {
          // Without the minimum step the pair terms leave rounding only.
          EXPECT_NEAR(row[kinetic], first[kinetic], 1e-12 * first[physical]) << "t = " << row[0];
          EXPECT_EQ(row[balance], first[balance]) << "t = " << row[0];
        } else {
          EXPECT_NEAR(row[balance], first[balance], c.balance * first[balance]) << "t = " << row[0];
        }
      }
    }
  }
}

}  // namespace

namespace {

// The deck writes a result state every step (its state interval is 0); the
// run here writes states only at its start and end, which takes three
// quarters of its time out and leaves every history row as it was.
TEST_F(SmsDeck, SpringbackBringsTheBarToRestAndEndsTheRun) {
  const Result r = run_edited("sms", "springback_bar.k", "*OUTPUT\n0.0, 1e-07\n", "*OUTPUT\n1.0, 1e-07\n");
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

namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Velocity of node 44 against v0 exp(-rate (t - dt)) in every direction,
// from the first microsecond on, dt the run's first step: mass damping acts
// from the first step after time 0 on, and node.out writes the velocity of
// the half step before its time, so the written velocity is v0 (1 - rate
// dt)^(n - 1) at step n (a lag of rate dt = 0.5 % against exp(-rate t) with
// the doubled step of a cluster).
void expect_decay(const History& nodes, const History& steps, double rate, double tolerance) {
  const auto rows = nodes.rows_of("Node id", 44);
  ASSERT_GE(rows.size(), 10u);
  ASSERT_FALSE(steps.rows.empty());
  const double dt = steps.rows.front()[steps.column("Time step size")];
  const int vx = nodes.column("X-velocity");
  const double v0[3] = {10, -4, 2};
  for (const auto& row : rows) {
    if (row[0] < 1e-6) continue;
    for (int d = 0; d < 3; ++d)
      EXPECT_NEAR(row[vx + d], v0[d] * std::exp(-rate * (row[0] - dt)), tolerance * std::abs(v0[d]))
          << "t = " << row[0];
  }
}

// The damped bar (c = 2e4 1/s) under each node-group command of the lumped
// path: the group's rigid-body acceleration is that of its physical mass
// (decay c) where the command keeps it, and that of twice the mass (decay
// c / 2) where all of the motion carries the added mass.
TEST_F(SmsDeck, NodeGroupsKeepOrSlowTheRigidMotionOfTheDampedBar) {
  struct Case {
    const char* deck;
    double rate;
    double step_ratio;  // element step against the unscaled bar
  };
  const Case cases[] = {
      {"block_damped_cluster.k", 2e4, 2.0},  // a cluster: rigid motion kept, step x sqrt(1 + 3)
      {"block_added_mass.k", 1e4, 1.0},      // added mass alone slows it
      {"block_rolling.k", 2e4, 1.0},         // a rolling group frees it again
      {"block_linear.k", 1e4, std::sqrt(1.9)},  // a fit without terms: all of it carries sf m
      // A fit that carries the uniform motion: rigid motion kept; the fitted
      // affine motion moves without the added mass, so the step keeps its
      // unscaled size (the default factor on the scaled step was unstable).
      {"block_linear_fitted.k", 2e4, 1.0},
  };
  const Result plain = run("sms", "block_damped.k");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deck);
    const Result r = run("sms", c.deck);
    expect_decay(r.nodes, r.steps, c.rate, 4e-3);
    EXPECT_NEAR(first_element_step(r.steps) / first_element_step(plain.steps), c.step_ratio, 1e-4);
  }
}

// Fixed positions of the energy.out row (0 is the time).
constexpr int kPhysicalKinetic = 7;     // kinetic, deformable physical
constexpr int kScalingKinetic = 8;      // kinetic, deformable mass scaling
constexpr int kArtificialDamping = 13;  // external, artificial damping
constexpr int kBalance = 25;

// Largest relative spread of the energy balance over the rows from time t0 on.
double balance_spread(const History& energy, double t0) {
  double lo = 1e300, hi = -1e300;
  for (const auto& row : energy.rows) {
    if (row[0] < t0) continue;
    lo = std::min(lo, row[kBalance]);
    hi = std::max(hi, row[kBalance]);
  }
  return (hi - lo) / hi;
}

// The damped bar under the rolling and linear node groups: the mass-scaling
// kinetic energy of energy.out is the groups' energy (rolling energy of the
// nodes, work of the linear force blend), and the balance holds where the
// groups keep the rigid motion free.
TEST_F(SmsDeck, NodeGroupEnergiesEnterTheEnergySums) {
  // Rolling with sf = 0.5 and dm = m: the mass-scaling kinetic energy is
  // M |v|^2 / 6, a third of the physical one (0.5 M |v|^2), in place of the
  // 0.5 dm |v|^2 = 0.5 M |v|^2 of plain mass scaling; the damping force
  // -c (m + dm) v gives the bar the decay 1.5 c. The added mass appears with
  // the first time step, so the balance is checked from then on.
  {
    const Result r = run("sms", "block_rolling_scaled.k");
    expect_decay(r.nodes, r.steps, 3e4, 1.5e-2);
    ASSERT_GE(r.energy.rows.size(), 10u);
    for (const auto& row : r.energy.rows) {
      if (row[0] < 1e-6) continue;
      EXPECT_NEAR(row[kScalingKinetic], row[kPhysicalKinetic] / 3.0, 0.015 * row[kPhysicalKinetic] / 3.0)
          << "t = " << row[0];
    }
    EXPECT_LT(balance_spread(r.energy, 1e-6), 0.01);
  }
  // Linear, no fit terms, sf = 1: the blend halves every force -c m v, so
  // the added mass sf m = m takes up half the work of the damping force: the
  // work of the blend accumulated over the run is the change of the added
  // mass's kinetic energy, which equals that of the physical one, and the
  // balance holds. The velocity factor 1 books no damping energy.
  {
    const Result r = run("sms", "block_linear.k");
    ASSERT_GE(r.energy.rows.size(), 10u);
    const double start = r.energy.rows.front()[kPhysicalKinetic];
    for (const auto& row : r.energy.rows) {
      if (row[0] < 1e-6) continue;
      const double hand = row[kPhysicalKinetic] - start;
      EXPECT_NEAR(row[kScalingKinetic], hand, 0.02 * std::abs(hand)) << "t = " << row[0];
      EXPECT_GT(row[kArtificialDamping], 0.0);  // the mass damping alone
    }
    EXPECT_LT(balance_spread(r.energy, 0.0), 0.01);
  }
  // *ADD_MASS on the nodes of a rolling group of factor 1: the group's rigid
  // motion is free of the added mass, whose kinetic energy is the nodes'
  // rolling energy (0 here); the balance counts it once and holds.
  {
    const Result r = run("sms", "block_rolling.k");
    EXPECT_LT(balance_spread(r.energy, 0.0), 0.01);
    for (const auto& row : r.energy.rows) EXPECT_LT(std::abs(row[kScalingKinetic]), 1e-9) << "t = " << row[0];
  }
  // Linear with a fit that carries the uniform acceleration: no blend work
  // (the run's sum stays at the rounding of the fit), the bar decays as
  // without added mass and the balance holds.
  {
    const Result r = run("sms", "block_linear_fitted.k");
    expect_decay(r.nodes, r.steps, 2e4, 4e-3);
    const auto& last = r.energy.rows.back();
    EXPECT_LT(std::abs(last[kScalingKinetic]), 1e-5 * last[kPhysicalKinetic]);
    EXPECT_LT(balance_spread(r.energy, 0.0), 0.01);
  }
}

// The report tables of the cluster and rolling commands.
TEST_F(SmsDeck, ClusterAndRollingCommandsAreReported) {
  run("sms", "block_damped_cluster.k");
  const std::string cluster = read_text(folder_ / "block_damped_cluster.k" / "quentar.info");
  EXPECT_NE(cluster.find("[ SMS CLUSTER ]\n\n  COMMAND ID                  1\n  dist_max                    0.0015\n"
                         "  sf                          3.\n  sf_rot                      4.\n"
                         "  Inertia flag                1\n  Number of clusters          1\n"),
            std::string::npos)
      << cluster;
  run("sms", "block_rolling.k");
  const std::string rolling = read_text(folder_ / "block_rolling.k" / "quentar.info");
  EXPECT_NE(rolling.find("[ SMS ROLLING ]\n\n  COMMAND ID                  7\n  TITLE                       the bar rolls (7)\n"
                         "  Entity type                 Part"),
            std::string::npos)
      << rolling;
  EXPECT_NE(rolling.find("  sf                          1.\n  Number of nodes             44\n"), std::string::npos);
}

// The vibrating bar as one cluster of factor 3: its internal motion carries
// four times the mass, so the axial period doubles, while the drift of the
// middle node stays 0.5 m/s. The energy sums count the added mass of the
// internal motion: the mass-scaling kinetic energy is 3 times the physical
// one less that of the drift (0.5 M 0.5^2, M = 3.14e-4 kg), and the
// balance holds.
TEST_F(SmsDeck, ClusterDoublesTheBarsPeriodAndKeepsItsDrift) {
  const Result plain = run("motion", "free_bar_vibrate.k");
  const Result cluster = run("sms", "bar_vibrate_cluster.k");
  auto quarter = [](const History& energy) {
    const int c = energy.column("Internal - elastic energy");
    double best = -1, t = std::nan("");
    for (const auto& r : energy.rows)
      if (r[0] <= 1e-5 && r[c] > best) {
        best = r[c];
        t = r[0];
      }
    return t;
  };
  EXPECT_NEAR(quarter(cluster.energy) / quarter(plain.energy), 2.0, 0.03);
  EXPECT_NEAR(first_element_step(cluster.steps) / first_element_step(plain.steps), 2.0, 1e-4);
  const int vx = cluster.nodes.column("X-velocity");
  for (const auto& r : cluster.nodes.rows_of("Node id", 21)) EXPECT_NEAR(r[vx], 0.5, 1e-6) << "t = " << r[0];
  const double drift = 0.5 * 3.14e-4 * 0.25;
  for (const auto& r : cluster.energy.rows) {
    const double hand = 3.0 * (r[kPhysicalKinetic] - drift);
    EXPECT_NEAR(r[kScalingKinetic], hand, 2e-3 * std::abs(hand) + 1e-8) << "t = " << r[0];
  }
  EXPECT_LT(balance_spread(cluster.energy, 0.0), 0.05);
}

// A plate bent by its initial velocity comes to rest in the springback
// phase and the phase ends the run. The phase zeroes the velocities
// whenever the kinetic energy has fallen since the last sample (every 5 us,
// some 15 samples per period of the bending mode) until its first frequency
// test after 50 samples, then takes a factor of 0.984 to 0.9997 off them at
// such samples; it ends once the largest displacement change has settled to
// 1e-5 of its largest value. How much is left when it ends depends on where
// the samples fall in the vibration, so on the step: at step factors 0.7 to
// 1 the phase ended between 1.6 and 35 ms with 2e-10 to 9e-6 of the energy
// the plate had when the phase began left as kinetic and up to 5e-6 as
// elastic energy (the plate is elastic and free: it springs back flat). So
// the check is that less than 1e-4 of that energy is left in either form,
// where an undamped plate keeps all of it.
TEST_F(SmsDeck, SpringbackBringsABentPlateToRest) {
  const Result r = run("sms", "springback_plate.k");
  const int k = r.energy.column("Kinetic  - physical energy of deformable bodies");
  const int e = r.energy.column("Internal - elastic energy");
  double start = 0.0, strain_energy = 0.0;
  for (const auto& row : r.energy.rows) {
    if (row[0] > 2e-5) break;
    start = std::max(start, row[k] + row[e]);
    strain_energy = std::max(strain_energy, row[e]);
  }
  ASSERT_GT(start, 1e-5);
  ASSERT_GT(strain_energy, 1e-7);  // the plate was bent when the phase began
  const auto& last = r.energy.rows.back();
  EXPECT_GT(last[0], 1e-4);
  EXPECT_LT(last[k], 1e-4 * start) << "t = " << last[0];
  EXPECT_LT(std::abs(last[e]), 1e-4 * start) << "t = " << last[0];
  EXPECT_EQ(r.output.find("has not settled"), std::string::npos);
}

}  // namespace

namespace {

// The damped bar with the block of text `commands` in place of its damping,
// written into the folder.
std::string bar_with(const std::filesystem::path& folder, const std::string& name, const std::string& commands) {
  std::string text = read_text(quentar_test::deck_path("sms", "block_damped.k"));
  const std::size_t at = text.find("*LOAD_DAMPING");
  const std::size_t end = text.find("*OUTPUT_NODE");
  text.replace(at, end - at, commands);
  const std::filesystem::path path = folder / name;
  std::ofstream(path) << text;
  return path.string();
}

// Clusters found by distance: nodes closer than dist_max chain into one
// cluster, clusters of a single node are dropped.
TEST_F(SmsDeck, ClustersChainNodesCloserThanTheDistance) {
  struct Case {
    const char* commands;
    int clusters;
  };
  // The bar's nodes lie 1 mm apart along x; its ends are the node sets.
  const std::string ends = "*SET_NODE\n\"ends and middle\"\n3\n1, 12, 23, 34, 11, 22, 33, 44\n6\n";
  const Case cases[] = {
      {"*SMS_CLUSTER\n         6         1       1.0   0.00101         0       0.0\n", 1},
      {"*SMS_CLUSTER\n         6         1       1.0    0.0009         0       0.0\n", 0},
      // Two ends 10 mm apart and a lone middle node: two clusters.
      {"*SMS_CLUSTER\n         1         3       1.0    0.0015         0       0.0\n", 2},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commands);
    const std::string name = "clusters" + std::to_string(++k) + ".k";
    const std::filesystem::path sub = folder_ / ("run_" + name);
    std::filesystem::create_directories(sub);
    const auto r = quentar_test::run_quentar("i='" + bar_with(folder_, name, ends + c.commands) + "'", sub);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string info = read_text(sub / "quentar.info");
    EXPECT_NE(info.find("  Number of clusters          " + std::to_string(c.clusters) + "\n"), std::string::npos)
        << info;
  }
}

// Commands the node groups reject, each with its message and a failed run.
TEST_F(SmsDeck, NodeGroupCommandsRejectWhatTheyCannotUse) {
  struct Case {
    const char* commands;
    const char* message;
  };
  const Case cases[] = {
      {"*SMS_CLUSTER\n         6         1       1.0       0.0         0       0.0\n"
       "*SMS_CLUSTER\n         6         1       2.0       0.0         0       0.0\n",
       " Node can only occur in one cluster"},
      {"*SMS_CLUSTER\n         3         1       1.0       0.0         0       0.0\n", " Invalid entity type"},
      {"*SMS_CLUSTER\n         6         9       1.0       0.0         0       0.0\n", " Invalid part ID"},
      {"*SMS_CLUSTER\n         1        77       1.0       0.0         0       0.0\n", " Invalid node set ID"},
      {"*SMS_LINEAR\n5\n         6         1       1.0      -2.0       0.0       0.0       0.0\n0, 0, 0\n0, 0, 0\n"
       "0, 0, 0\n",
       " Invalid value"},
      {"*SMS\n         6         1       3.0       0.0       0.0\n"
       "*SMS_LINEAR\n5\n         6         1       1.0       0.0       0.0       0.0       0.0\n0, 0, 0\n0, 0, 0\n"
       "0, 0, 0\n",
       " Can not be combined with *SMS"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string name = "rejected" + std::to_string(++k) + ".k";
    const std::filesystem::path sub = folder_ / ("run_" + name);
    std::filesystem::create_directories(sub);
    const auto r = quentar_test::run_quentar("i='" + bar_with(folder_, name, c.commands) + "'", sub);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

}  // namespace

namespace {

// A copper rod hits a wall with selective mass scaling: the wall stops the
// bottom nodes in the first step, and through the coupled mass they drag
// their neighbours instead of leaving them a relative motion that the
// matrix would give kinetic energy never put in. From then on plastic flow
// only dissipates: the plastic work stays below the kinetic energy at the
// start, and the energy balance never rises above it by more than the
// half-step lag of the kinetic energy (below 0.5 % here: it falls by about
// 1 J per microsecond with steps of 0.2 to 0.4 us). Without the drag the rod
// gained 9 % and booked 49.0 J of plastic work from 45.4 J.
TEST_F(SmsDeck, ImpactOnAWallOnlyLosesEnergy) {
  const Result r = run("sms", "taylor_rod_sms.k");
  EXPECT_EQ(r.output.find("Slow convergence"), std::string::npos);
  const History& e = r.energy;
  ASSERT_GE(e.rows.size(), 100u);
  const int kinetic = e.column("Kinetic  - physical energy of deformable bodies");
  const int plastic = e.column("Internal - plastic and viscous work");
  const int balance = e.column("Energy balance");
  const double start = e.rows.front()[kinetic];
  EXPECT_NEAR(start, 45.4, 0.05);  // 1/2 m v^2 of the quarter rod at 190 m/s
  for (const auto& row : e.rows) EXPECT_LE(row[balance], 1.01 * start) << "t = " << row[0];
  const auto& last = e.rows.back();
  EXPECT_LT(last[plastic], start);
  // The rod has all but stopped: the kinetic energy went into plastic work,
  // less the inelastic stop of the bottom layer.
  EXPECT_GT(last[plastic], 0.8 * start);
  EXPECT_LT(last[kinetic], 0.05 * start);
  // Shortened by about a third (25.4 mm long at the start).
  const auto end = r.nodes.rows_of("Node id", 141);
  ASSERT_FALSE(end.empty());
  const double length = end.back()[r.nodes.column("Z-coordinate")];
  EXPECT_GT(length, 0.0165);
  EXPECT_LT(length, 0.019);
}

}  // namespace

namespace {

// A bar pulled at one end by a prescribed velocity, held at the other, with
// selective mass scaling: the pulled nodes drag their neighbours through the
// added mass, so at every output both reactions equal the end elements'
// force, and by the end the bar is in equilibrium (equal and opposite
// reactions) at the uniaxial-strain modulus times the strain of the end
// displacement. (When the neighbours were left behind, the pulled element
// carried three times that stress and the held end three quarters of it.)
TEST_F(SmsDeck, PulledBarStretchesEvenlyAndItsReactionsBalance) {
  const Result r = run("sms", "pulled_bar_sms.k");
  EXPECT_EQ(r.output.find("Slow convergence"), std::string::npos);
  const quentar_test::PulledBar bar = quentar_test::read_pulled_bar(folder_ / "pulled_bar_sms.k", 1, 10);
  ASSERT_GE(bar.pulled.size(), 20u);
  ASSERT_EQ(bar.held.size(), bar.pulled.size());
  ASSERT_EQ(bar.last.size(), bar.pulled.size());
  ASSERT_EQ(bar.first.size(), bar.pulled.size());
  const double area = 1e-6;
  const double modulus = 2.1e11 * 0.7 / (1.3 * 0.4);  // E (1 - nu) / ((1 + nu)(1 - 2 nu))
  const double stress = modulus * bar.pulled.back()[bar.dx] / 0.01;
  EXPECT_NEAR(bar.last.back()[1], stress, 0.05 * stress);
  EXPECT_NEAR(bar.first.back()[1], stress, 0.05 * stress);
  EXPECT_NEAR(bar.held.back()[bar.fx], -bar.pulled.back()[bar.fx], 0.02 * stress * area);
  for (std::size_t k = 0; k < bar.pulled.size(); ++k) {
    const double t = bar.pulled[k][0];
    ASSERT_EQ(bar.last[k][0], t);
    EXPECT_NEAR(bar.pulled[k][bar.fx], bar.last[k][1] * area, 0.02 * stress * area) << "t = " << t;
    EXPECT_NEAR(bar.held[k][bar.fx], -bar.first[k][1] * area, 0.02 * stress * area) << "t = " << t;
  }
  // The work of the pulled end is the bar's energy: 1.6 % apart without
  // scaling, 3.5 % with it (the reactions are booked with the lumped masses
  // of the moving nodes); 49 % when the neighbours were left behind.
  quentar_test::expect_energy_balance_within_work(folder_ / "pulled_bar_sms.k", 0.05);
}

}  // namespace
