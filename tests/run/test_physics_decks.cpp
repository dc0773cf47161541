// End-to-end physics: the executable runs the decks of tests/decks/motion and
// the history files it writes are checked against known answers (rigid-body
// translation, constraint codes, the one-dimensional strain wave, symmetry
// planes, prescribed motion reactions, energy balance and momentum).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/build_paths.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::element_mean;
using quentar_test::read_history;

// Steel of every motion deck, SI units.
constexpr double kDensity = 7850.0;
constexpr double kYoung = 2.1e11;
constexpr double kPoisson = 0.3;
constexpr double kMm = 1e-3;

// Constrained (one-dimensional strain) modulus and its wave speed.
double p_wave_speed() {
  const double m = kYoung * (1 - kPoisson) / ((1 + kPoisson) * (1 - 2 * kPoisson));
  return std::sqrt(m / kDensity);
}

// The columns of prescribed.out rows, in the order of its header.
const std::vector<std::string> kPrescribedColumns = {
    "Time", "Prescribed motion id", "Resultant reaction force", "Resultant reaction torque", "Resultant displacement",
    "Resultant velocity", "Reaction force in X-direction", "Reaction force in Y-direction",
    "Reaction force in Z-direction", "Reaction torque about X-axis", "Reaction torque about Y-axis",
    "Reaction torque about Z-axis", "Displacement in X-direction", "Displacement in Y-direction",
    "Displacement in Z-direction", "Velocity in X-direction", "Velocity in Y-direction", "Velocity in Z-direction"};

class PhysicsDeck : public quentar_test::RunFolder {
 protected:
  // Runs a deck of tests/decks/motion and expects a normal end.
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("motion", deck) + "'"); }

  // Runs a deck of examples/ and expects a normal end.
  void run_example(const std::string& deck) {
    run_to_end("i='" + std::string(QUENTAR_SOURCE_DIR) + "/examples/" + deck + "'");
  }

  History history(const std::string& name) const {
    History h = read_history(folder_ / name);
    EXPECT_FALSE(h.columns.empty()) << name << " has no column header";
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_FALSE(h.rows.empty()) << name << " has no rows";
    return h;
  }
};

// The time, interpolated linearly between rows, at which column c
// first crosses `level` after time `after`; NaN when it never does.
double crossing_time(const std::vector<std::vector<double>>& rows, int c, double level, double after = 0.0) {
  for (std::size_t k = 1; k < rows.size(); ++k) {
    if (rows[k - 1][0] < after) continue;
    const double a = rows[k - 1][c] - level;
    const double b = rows[k][c] - level;
    if (a == 0.0) return rows[k - 1][0];
    if ((a < 0) != (b < 0)) return rows[k - 1][0] + (rows[k][0] - rows[k - 1][0]) * a / (a - b);
  }
  return std::nan("");
}

// Mean of column c over the rows with t0 <= time <= t1.
double mean_over(const std::vector<std::vector<double>>& rows, int c, double t0, double t1) {
  double sum = 0;
  int n = 0;
  for (const auto& r : rows)
    if (r[0] >= t0 && r[0] <= t1) {
      sum += r[c];
      ++n;
    }
  return n > 0 ? sum / n : std::nan("");
}

TEST_F(PhysicsDeck, FreeBarTranslatesWithConstantEnergyAndMomentum) {
  run("free_bar.k");
  const double mass = kDensity * 10 * kMm * kMm * kMm;
  const double v[3] = {10, -4, 2};
  const double kinetic = 0.5 * mass * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);

  const History energy = history("energy.out");
  EXPECT_EQ(energy.columns.size(), 26u);
  ASSERT_GE(energy.rows.size(), 20u);
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int ee = energy.column("Internal - elastic energy");
  const int eb = energy.column("Energy balance");
  for (const auto& r : energy.rows) {
    EXPECT_NEAR(r[ek], kinetic, 1e-4 * kinetic) << "t = " << r[0];
    EXPECT_LE(std::abs(r[ee]), 1e-9 * kinetic) << "t = " << r[0];
    EXPECT_NEAR(r[eb], energy.rows.front()[eb], 1e-4 * kinetic) << "t = " << r[0];
  }
  EXPECT_NEAR(energy.rows.front()[eb], kinetic, 1e-4 * kinetic);
  // Rows come at the ASCII output interval up to the last step.
  EXPECT_GE(energy.rows.back()[0], 20e-6 - 2e-7);

  // Momentum of the model (part ID 0) and of the part.
  const History parts = history("part.out");
  for (int part : {0, 1}) {
    const auto rows = parts.rows_of("Part id", part);
    ASSERT_GE(rows.size(), 20u) << part;
    const char* names[3] = {"Momentum in X-direction", "Momentum in Y-direction", "Momentum in Z-direction"};
    for (const auto& r : rows)
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(r[parts.column(names[d])], mass * v[d], 1e-5 * mass * 10) << part;
  }

  // The far corner node moves by v t.
  const History nodes = history("node.out");
  const int dx = nodes.column("X-displacement");
  for (const auto& r : nodes.rows_of("Node id", 44))
    for (int d = 0; d < 3; ++d) EXPECT_NEAR(r[dx + d], v[d] * r[0], 1e-4 * 10 * r[0] + 1e-12) << "t = " << r[0];
}

TEST_F(PhysicsDeck, VibratingFreeBarKeepsMomentumAndEnergyBalance) {
  run("free_bar_vibrate.k");
  const double mass = kDensity * 40 * kMm * kMm * kMm;
  // Kinetic energy of the velocity field 0.5 + 500 (x - 20 mm) on the lumped
  // masses: the drift part and the vibration part.
  double vibration = 0;
  for (int i = 0; i <= 40; ++i) {
    const double share = (i == 0 || i == 40) ? 0.5 : 1.0;
    const double dv = 500 * (i - 20) * kMm;
    vibration += 0.5 * share * mass / 40 * dv * dv;
  }
  const double drift = 0.5 * mass * 0.25;

  const History energy = history("energy.out");
  ASSERT_GE(energy.rows.size(), 150u);
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int ee = energy.column("Internal - elastic energy");
  const int eb = energy.column("Energy balance");
  const double total = drift + vibration;
  EXPECT_NEAR(energy.rows.front()[ek], total, 1e-3 * total);
  // The kinetic energy is the step-centred product 1/2 m v(n-1/2).v(n+1/2)
  // = 1/2 m vm^2 - 1/8 m (dt a)^2 (vm the mean of the two half steps): when
  // the vibration velocity passes zero it lies below the drift energy by up
  // to (w dt / 2)^2 of the vibration energy, w = pi c / L of the first axial
  // mode and dt at most 0.9 of the element's transit time. A kinetic energy
  // of the old half step alone never fell below the drift energy.
  const double omega = std::numbers::pi * std::sqrt(kYoung / kDensity) / (40 * kMm);
  const double dt = 0.9 * kMm / p_wave_speed();
  const double below = 1.5 * std::pow(0.5 * omega * dt, 2) * vibration;
  double elastic_max = 0, kinetic_min = total;
  for (const auto& r : energy.rows) {
    elastic_max = std::max(elastic_max, r[ee]);
    kinetic_min = std::min(kinetic_min, r[ek]);
    // Kinetic energy and work are centred on the same time: the balance
    // stays constant to the rounding of the rows.
    EXPECT_NEAR(r[eb], total, 1e-3 * total) << "t = " << r[0];
    EXPECT_NEAR(r[eb], energy.rows.front()[eb], 1e-4 * total) << "t = " << r[0];
    EXPECT_GE(r[ek], drift * (1 - 1e-3) - below) << "t = " << r[0];
  }
  // The product form shows: at the turns the kinetic energy dips below
  // the drift energy.
  EXPECT_LT(kinetic_min, drift);
  // No drift: the mean balance of the last period equals that of the first.
  EXPECT_NEAR(mean_over(energy.rows, eb, 4e-6, 19.5e-6), mean_over(energy.rows, eb, 0.0, 15.5e-6),
              0.005 * total);
  // The vibration really trades kinetic for elastic energy.
  EXPECT_GT(elastic_max, 0.5 * vibration);

  const History parts = history("part.out");
  const auto rows = parts.rows_of("Part id", 0);
  ASSERT_GE(rows.size(), 150u);
  const int px = parts.column("Momentum in X-direction");
  for (const auto& r : rows) {
    EXPECT_NEAR(r[px], 0.5 * mass, 1e-4 * 0.5 * mass) << "t = " << r[0];
    EXPECT_NEAR(r[px + 1], 0.0, 1e-6 * mass) << "t = " << r[0];
    EXPECT_NEAR(r[px + 2], 0.0, 1e-6 * mass) << "t = " << r[0];
  }
}

// "*LOAD_DAMPING" on the vibrating bar: mass damping slows every velocity
// (the drift too) as exp(-c t); stiffness damping of every element takes the
// vibration energy and keeps the drift. The damping work is booked, so the
// energy balance stays constant, and "[ DAMPING ]" reports the command.
TEST_F(PhysicsDeck, LoadDampingTakesEnergyOutOfTheVibratingBar) {
  const struct {
    const char* deck;
    const char* report;  // the entity lines of "[ DAMPING ]"
    double mass_coefficient;
  } cases[] = {
      {"free_bar_damped_mass.k", "  Entity type                 Part\n  Entity ID                   1\n", 2.0e4},
      {"free_bar_damped_stiffness.k", "  Entity type                 Part set\n  Entity ID                  -100\n", 0.0},
  };
  const double mass = kDensity * 40 * kMm * kMm * kMm;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    run(c.deck);
    const std::string info = file("quentar.info");
    const std::size_t heading = info.find("[ DAMPING ]\n\n  DAMPING ID                  1\n");
    ASSERT_NE(heading, std::string::npos) << info;
    EXPECT_NE(info.find(c.report, heading), std::string::npos) << info;

    const History energy = history("energy.out");
    ASSERT_GE(energy.rows.size(), 150u);
    const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
    const int ee = energy.column("Internal - elastic energy");
    const int ed = energy.column("External - artificial damping energy");
    const int eb = energy.column("Energy balance");
    const double total = energy.rows.front()[eb];
    const auto& last = energy.rows.back();
    // A quarter of the energy and more has gone from the bar into the damping.
    EXPECT_LT(last[ek] + last[ee], 0.75 * total);
    EXPECT_GT(last[ed], 0.25 * total);
    for (const auto& r : energy.rows) EXPECT_NEAR(r[eb], total, 0.02 * total) << "t = " << r[0];

    const History parts = history("part.out");
    const int px = parts.column("Momentum in X-direction");
    for (const auto& r : parts.rows_of("Part id", 0)) {
      const double expected = 0.5 * mass * std::exp(-c.mass_coefficient * r[0]);
      EXPECT_NEAR(r[px], expected, 0.01 * 0.5 * mass) << "t = " << r[0];
    }
  }
}

// The same vibrating bar of quadratic and cubic hexahedra and of cubic
// tetrahedra: the mid-side, face and interior nodes carry their share of mass
// and force (the interior nodes of a cubic hexahedron follow their element),
// so momentum and the energy balance stay constant too, the balance to a unit
// or two of its fifth digit: the kinetic energy weighs every node with the
// mass the set-up lumped to it (weighed with the fractions of another table
// the quadratic bar's balance swung by 0.22 %, the tetrahedral one's by
// 0.015 %).
TEST_F(PhysicsDeck, HigherOrderVibratingBarsKeepMomentumAndEnergyBalance) {
  // Deck and the relative error of its volume: the hexq weights are the
  // stored rounded ones (sum 7.9999), the hexc weights the exact ones (sum 8),
  // the tetc weights rounded ones (the volume 1e-4 short).
  const struct {
    const char* deck;
    double volume_error;
  } cases[] = {{"free_bar_vibrate_hexq.k", 2e-5}, {"free_bar_vibrate_hexc.k", 2e-6}, {"free_bar_vibrate_tetc.k", 1.5e-4}};
  for (const auto& [deck, volume_error] : cases) {
    SCOPED_TRACE(deck);
    run(deck);
    const double mass = kDensity * 40 * kMm * kMm * kMm;
    const History energy = history("energy.out");
    ASSERT_GE(energy.rows.size(), 150u);
    const int ee = energy.column("Internal - elastic energy");
    const int eb = energy.column("Energy balance");
    const double total = energy.rows.front()[eb];
    double elastic_max = 0;
    for (const auto& r : energy.rows) {
      elastic_max = std::max(elastic_max, r[ee]);
      EXPECT_NEAR(r[eb], total, 5e-5 * total) << "t = " << r[0];
    }
    EXPECT_GT(elastic_max, 0.5 * total);
    const History parts = history("part.out");
    const int px = parts.column("Momentum in X-direction");
    const auto model = parts.rows_of("Part id", 0);
    ASSERT_FALSE(model.empty());
    // The integration weights sum to the reference volume: volume and mass
    // of the 40 mm^3 bar (six digits written).
    EXPECT_NEAR(model.front()[parts.column("Volume")], 40 * kMm * kMm * kMm, volume_error * 40 * kMm * kMm * kMm);
    EXPECT_NEAR(model.front()[parts.column("Physical mass")], mass, volume_error * mass);
    // The momentum of the drift, as written (five digits), never changes.
    EXPECT_NEAR(model.front()[px], 0.5 * mass, 1e-3 * 0.5 * mass);
    for (const auto& r : model) EXPECT_EQ(r[px], model.front()[px]) << "t = " << r[0];
  }
}

TEST_F(PhysicsDeck, NodeConstraintCodesHoldTheirDirections) {
  run("node_codes.k");
  // Node ID and its code; the fixed directions of codes 0 to 7.
  const std::map<int, int> codes = {{1, 7}, {11, 1}, {22, 2}, {33, 3}, {6, 4}, {39, 5}, {17, 6}};
  const bool fixed[8][3] = {{false, false, false}, {true, false, false}, {false, true, false},
                            {false, false, true},  {true, true, false},  {false, true, true},
                            {true, false, true},   {true, true, true}};
  const History nodes = history("node.out");
  const int dx = nodes.column("X-displacement");
  const int vx = nodes.column("X-velocity");
  for (const auto& [node, code] : codes) {
    SCOPED_TRACE("node " + std::to_string(node) + " code " + std::to_string(code));
    const auto rows = nodes.rows_of("Node id", node);
    ASSERT_GE(rows.size(), 20u);
    double moved[3] = {0, 0, 0};
    for (const auto& r : rows)
      for (int d = 0; d < 3; ++d) {
        if (fixed[code][d]) {
          EXPECT_EQ(r[dx + d], 0.0) << "t = " << r[0] << " direction " << d;
          if (r[0] > 0) {
            EXPECT_EQ(r[vx + d], 0.0) << "t = " << r[0] << " direction " << d;
          }
        }
        moved[d] = std::max(moved[d], std::abs(r[dx + d]));
      }
    // The free directions do move (the bar is thrown at 10 to 30 m/s).
    for (int d = 0; d < 3; ++d) {
      if (!fixed[code][d]) {
        EXPECT_GT(moved[d], 1e-7) << "direction " << d;
      }
    }
  }
}

TEST_F(PhysicsDeck, StrainWaveCarriesRhoCvAndReversesTheFreeEnd) {
  run("wave_bar.k");
  const double c = p_wave_speed();
  const double v = 10.0;
  const double stress = -kDensity * c * v;
  const double length = 100 * kMm;

  const History elements = history("element.out");
  // Behind the front, before any reflection comes back: element 25 (centre
  // 24.5 mm) from 8 to 24 us, element 50 (49.5 mm) from 12 to 22 us.
  const auto e25 = element_mean(elements, 25, "Stress XX");
  const auto e50 = element_mean(elements, 50, "Stress XX");
  const auto e75 = element_mean(elements, 75, "Stress XX");
  EXPECT_NEAR(mean_over(e25, 1, 8e-6, 24e-6), stress, 0.02 * std::abs(stress));
  EXPECT_NEAR(mean_over(e50, 1, 12e-6, 22e-6), stress, 0.02 * std::abs(stress));
  // Lateral stress of one-dimensional strain.
  const auto e50_yy = element_mean(elements, 50, "Stress YY");
  EXPECT_NEAR(mean_over(e50_yy, 1, 12e-6, 22e-6), kPoisson / (1 - kPoisson) * stress, 0.02 * std::abs(stress));
  // Ahead of the front the bar is unstressed.
  EXPECT_LT(std::abs(mean_over(e75, 1, 0.0, 10e-6)), 0.01 * std::abs(stress));
  // The front reaches each element centre at x / c (half the stress).
  for (const auto& [rows, centre] : {std::pair{&e25, 24.5}, std::pair{&e50, 49.5}, std::pair{&e75, 74.5}}) {
    const double arrival = centre * kMm / c;
    EXPECT_NEAR(crossing_time(*rows, 1, 0.5 * stress), arrival, 0.02 * arrival) << "x = " << centre << " mm";
  }

  const History nodes = history("node.out");
  const int vx = nodes.column("X-velocity");
  // The free end (node 101) moves at -10 m/s until the front arrives at
  // L / c and leaves at +10 m/s.
  const auto end = nodes.rows_of("Node id", 101);
  const double arrival = length / c;
  EXPECT_NEAR(mean_over(end, vx, 0.0, 0.8 * arrival), -v, 0.02 * v);
  EXPECT_NEAR(crossing_time(end, vx, 0.0), arrival, 0.02 * arrival);
  EXPECT_NEAR(mean_over(end, vx, 1.15 * arrival, 24e-6), v, 0.02 * v);
  // The middle node stops behind the front.
  const auto middle = nodes.rows_of("Node id", 51);
  EXPECT_NEAR(mean_over(middle, vx, 11e-6, 20e-6), 0.0, 0.02 * v);
}

TEST_F(PhysicsDeck, QuarterModelWithSymmetryPlanesMatchesTheFullModel) {
  run("block_full.k");
  const History full_nodes = history("node.out");
  const History full_elements = history("element.out");
  const History full_energy = history("energy.out");
  run("block_quarter.k");
  const History quarter_nodes = history("node.out");
  const History quarter_elements = history("element.out");
  const History quarter_energy = history("energy.out");

  // The same points of the block: nodes (full ID, quarter ID) at (2, 2, 8),
  // (2, 2, 0) and (2, 0, 4) mm; elements at the outer corner of the impact
  // end and at the axis.
  const std::pair<int, int> node_pairs[] = {{225, 81}, {25, 9}, {115, 39}};
  for (const auto& [full_id, quarter_id] : node_pairs) {
    SCOPED_TRACE("node " + std::to_string(full_id));
    const auto a = full_nodes.rows_of("Node id", full_id);
    const auto b = quarter_nodes.rows_of("Node id", quarter_id);
    ASSERT_EQ(a.size(), b.size());
    // A row a step: the 3 us take some 20 steps.
    ASSERT_GE(a.size(), 20u);
    // Coordinates, displacements, velocities and accelerations (the nodal
    // force of a node on a plane comes from half as many elements), each
    // against the largest value of its group of three columns.
    for (int c = 2; c < 14; ++c) {
      const int group = 2 + 3 * ((c - 2) / 3);
      double scale = 0;
      for (const auto& r : a)
        for (int g = group; g < group + 3; ++g) scale = std::max(scale, std::abs(r[g]));
      for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k][c], b[k][c], 1e-3 * scale + 1e-15) << full_nodes.columns[c] << " t = " << a[k][0];
    }
  }
  // The corner node spreads sideways at the wall and the far end keeps moving.
  const auto corner = full_nodes.rows_of("Node id", 25);
  EXPECT_GT(corner.back()[full_nodes.column("X-displacement")], 1e-8);

  const std::pair<int, int> element_pairs[] = {{16, 4}, {43, 9}};
  for (const auto& [full_id, quarter_id] : element_pairs) {
    SCOPED_TRACE("element " + std::to_string(full_id));
    const auto a = full_elements.rows_of("Element id", full_id);
    const auto b = quarter_elements.rows_of("Element id", quarter_id);
    ASSERT_EQ(a.size(), b.size());
    // Stresses, strains and volume, each against the largest value of its
    // group (six stresses, six strains, the volume).
    for (int c = 3; c < 16; ++c) {
      const int group = c < 9 ? 3 : (c < 15 ? 9 : 15);
      const int width = c < 15 ? 6 : 1;
      double scale = 0;
      for (const auto& r : a)
        for (int g = group; g < group + width; ++g) scale = std::max(scale, std::abs(r[g]));
      for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_NEAR(a[k][c], b[k][c], 1e-3 * scale + 1e-15) << full_elements.columns[c] << " t = " << a[k][0];
    }
  }

  // Energies of the full model are four times those of the quarter.
  ASSERT_EQ(full_energy.rows.size(), quarter_energy.rows.size());
  const double initial = full_energy.rows[0][full_energy.column("Energy balance")];
  ASSERT_GT(initial, 0.0);
  for (const char* name : {"Internal - elastic energy", "Kinetic  - physical energy of deformable bodies",
                           "Energy balance"}) {
    const int c = full_energy.column(name);
    for (std::size_t k = 0; k < full_energy.rows.size(); ++k)
      EXPECT_NEAR(full_energy.rows[k][c], 4 * quarter_energy.rows[k][c], 1e-3 * initial)
          << name << " t = " << full_energy.rows[k][0];
  }
}

TEST_F(PhysicsDeck, PrescribedMotionReactionsEqualTheEndElementForces) {
  run("bc_motion_tension.k");
  const double area = kMm * kMm;
  const quentar_test::PulledBar bar = quentar_test::read_pulled_bar(folder_, 1, 10);
  EXPECT_EQ(bar.prescribed.columns, kPrescribedColumns);
  const int fx = bar.fx, dx = bar.dx;
  const int vx = bar.prescribed.column("Velocity in X-direction");
  const auto& held = bar.held;
  const auto& pulled = bar.pulled;
  const auto& first = bar.first;
  const auto& last = bar.last;
  ASSERT_GE(pulled.size(), 40u);
  ASSERT_EQ(held.size(), pulled.size());

  // Force scale: the largest end-element force of the run.
  double scale = 0;
  for (const auto& r : last) scale = std::max(scale, std::abs(r[1]) * area);
  ASSERT_GT(scale, 0.0);

  auto at = [](const std::vector<std::vector<double>>& rows, double t) {
    for (const auto& r : rows)
      if (std::abs(r[0] - t) <= 1e-6 * std::max(t, 1e-9)) return r[1];
    ADD_FAILURE() << "no element row at t = " << t;
    return 0.0;
  };
  int compared = 0;
  for (std::size_t k = 0; k < pulled.size(); ++k) {
    const double t = pulled[k][0];
    if (t <= 0) continue;
    // The bar pulls the moving end back and the held end forward.
    EXPECT_NEAR(pulled[k][fx], at(last, t) * area, 0.02 * scale) << "t = " << t;
    EXPECT_NEAR(held[k][fx], -at(first, t) * area, 0.02 * scale) << "t = " << t;
    // Prescribed velocity of the ramp curve, and its displacement, which
    // already holds the motion of the step that starts at t.
    const double ramp = 2e-6;
    auto displacement = [&](double at) { return at < ramp ? 0.5 * at * at / ramp : 0.5 * ramp + (at - ramp); };
    const double dt_max = 1.6e-7;
    EXPECT_NEAR(pulled[k][vx], std::min(t / ramp, 1.0), 0.02) << "t = " << t;
    EXPECT_GE(pulled[k][dx], 0.98 * displacement(t)) << "t = " << t;
    EXPECT_LE(pulled[k][dx], 1.02 * displacement(t + dt_max)) << "t = " << t;
    EXPECT_EQ(held[k][vx], 0.0) << "t = " << t;
    ++compared;
  }
  EXPECT_GE(compared, 40);
  // The end element is in tension by the end of the run.
  EXPECT_GT(last.back()[1], 0.0);
}

// A cube carried by prescribed motion at all its nodes does not deform: the
// work of the motion is the kinetic energy it gives the cube, along the ramp
// of the velocity and after it, so the energy balance stays at 0.
TEST_F(PhysicsDeck, PrescribedMotionPaysTheKineticEnergyOfItsNodes) {
  run("pushed_cube.k");
  const History energy = history("energy.out");
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int ew = energy.column("External - mechanical work");
  const int eb = energy.column("Energy balance");
  const double mass = kDensity * kMm * kMm * kMm;
  const double full = 0.5 * mass * 20.0 * 20.0;
  ASSERT_GE(energy.rows.size(), 20u);
  for (const auto& r : energy.rows) {
    EXPECT_NEAR(r[ew], r[ek], 1e-6 * full) << "t = " << r[0];
    EXPECT_NEAR(r[eb], 0.0, 1e-6 * full) << "t = " << r[0];
  }
  // The ramp has ended: the cube moves at 20 m/s.
  EXPECT_NEAR(energy.rows.back()[ek], full, 1e-4 * full);
}

// A plastic column pressed to half the height of its top element: the
// element's critical time step follows its height (the face areas behind
// the element sizes are updated during the run).
TEST_F(PhysicsDeck, ElementTimeStepFollowsAFlattenedElement) {
  run("plastic_squash.k");
  const History nodes = history("node.out");
  const int z = nodes.column("Z-coordinate");
  const auto top = nodes.rows_of("Node id", 16);
  const auto below = nodes.rows_of("Node id", 12);
  ASSERT_FALSE(top.empty());
  ASSERT_EQ(top.size(), below.size());
  const double flattening = (top.back()[z] - below.back()[z]) / (top.front()[z] - below.front()[z]);
  ASSERT_LT(flattening, 0.7);

  const History steps = history("dt.out");
  const int el = steps.column("Element time step size");
  const double shrink = steps.rows.back()[el] / steps.rows.front()[el];
  EXPECT_LT(shrink, 1.2 * flattening) << "height ratio " << flattening;
}

TEST_F(PhysicsDeck, OutputFolderHoldsEveryHistoryFileWithItsColumns) {
  // The run makes the folder it is told to write into.
  const quentar_test::RunResult r = run_deck("motion", "free_bar.k", "o=results");
  ASSERT_EQ(r.status, 0) << r.output;
  const std::pair<const char*, std::size_t> files[] = {
      {"energy.out", 26}, {"part.out", 30}, {"dt.out", 14}, {"node.out", 18}};
  for (const auto& [name, columns] : files) {
    EXPECT_FALSE(std::filesystem::exists(folder_ / name)) << name;
    const History h = read_history(folder_ / "results" / name);
    EXPECT_EQ(h.columns.size(), columns) << name;
    EXPECT_EQ(h.problems, "") << name;
    EXPECT_GE(h.rows.size(), 20u) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(folder_ / "results" / "quentar.info"));
}

// The bundled examples give what their header comments promise.
// A hexahedron stretched along x (uniaxial strain) and then turned rigidly
// by 0.3 rad about z. The turn must leave the stress unchanged in the
// element's own frame, the frame element.out writes: the stretched state
// with no shear. A stress turned by only part of each step's rotation, or
// by the rotation of another configuration, shows as shear there (about
// tan(theta) times the half difference when it lags by half the turn).
TEST_F(PhysicsDeck, RigidTurnLeavesTheElementFrameStressUnchanged) {
  run("spun_prestressed_hex.k");
  const History nodes = history("node.out");
  const History elements = history("element.out");
  const int x = nodes.column("X-coordinate"), y = nodes.column("Y-coordinate");
  const int sxx = elements.column("Stress XX"), syy = elements.column("Stress YY");
  const int szz = elements.column("Stress ZZ"), sxy = elements.column("Stress XY");
  const auto n1 = nodes.rows_of("Node id", 1), n2 = nodes.rows_of("Node id", 2);
  ASSERT_EQ(n1.size(), n2.size());
  ASSERT_GE(n1.size(), 30u);

  // Edge 1-2: its turn and its stretch at the end of the stretching.
  auto edge = [&](std::size_t k, double& angle) {
    const double dx = n2[k][x] - n1[k][x], dy = n2[k][y] - n1[k][y];
    angle = std::atan2(dy, dx);
    return std::hypot(dx, dy);
  };
  const double lambda = kYoung * kPoisson / ((1 + kPoisson) * (1 - 2 * kPoisson));
  const double mu = kYoung / (2 * (1 + kPoisson));
  double stretched_xx = 0, stretched_yy = 0, last_angle = 0;
  int checked = 0;
  for (std::size_t k = 0; k < n1.size(); ++k) {
    const double t = n1[k][0];
    double angle;
    const double length = edge(k, angle);
    for (const auto& r : elements.rows) {
      if (r[0] != t) continue;
      SCOPED_TRACE(testing::Message() << "t = " << t << ", point " << r[2]);
      if (t > 0.5e-4 && t < 1.05e-4) {
        // End of the stretch (no turn yet): sigma = C e, e = ln(l / l0).
        const double e = std::log(length / 0.01);
        ASSERT_NEAR(e, 5e-3, 2e-4);
        EXPECT_NEAR(r[sxx], (lambda + 2 * mu) * e, 0.005 * (lambda + 2 * mu) * e);
        EXPECT_NEAR(r[syy], lambda * e, 0.005 * lambda * e);
        stretched_xx = r[sxx];
        stretched_yy = r[syy];
      } else if (t > 1.05e-4) {
        ASSERT_NE(stretched_xx, 0.0);
        // The state keeps its values and stays principal along the edges.
        // The prescribed spin moves each node along its tangent, which
        // widens the radius by (w dt)^2 / 2 a step: an equal in-plane
        // strain of about 2e-5 over the turn that raises every normal
        // stress a little but leaves their difference alone.
        EXPECT_NEAR(r[sxx] - r[syy], stretched_xx - stretched_yy, 1e-3 * (stretched_xx - stretched_yy));
        EXPECT_NEAR(r[sxx], stretched_xx, 0.01 * stretched_xx);
        EXPECT_NEAR(r[syy], stretched_yy, 0.02 * stretched_yy);
        EXPECT_NEAR(r[szz], stretched_yy, 0.02 * stretched_yy);
        EXPECT_LT(std::fabs(r[sxy]), 1e-6 * stretched_xx);
        ++checked;
      }
    }
    last_angle = angle;
  }
  EXPECT_NEAR(last_angle, 0.3, 0.005);  // 100 rad/s for 3 ms
  EXPECT_GE(checked, 8 * 25);
}

// The same stressed hexahedron turned by its nodes' prescribed motion in
// other ways: the turn does no work on the stress, so the work the motion
// books is the kinetic energy it gives the nodes (and the small stretch of
// the radius that the tangential steps make), and the balance holds. A node
// held in x, y and z whose spin sets its velocity again booked the loss of
// its whole kinetic energy every step (the balance grew by the stored
// energy over the turn and the watch warned); a spin alone booked nothing.
struct TurnCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> edits;
};

void PrintTo(const TurnCase& c, std::ostream* out) { *out << c.name; }

class PrescribedTurn : public PhysicsDeck, public testing::WithParamInterface<TurnCase> {};

TEST_P(PrescribedTurn, BooksTheWorkOfTheMotionAlone) {
  std::ifstream in(quentar_test::deck_path("motion", "spun_prestressed_hex.k"));
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  for (const auto& [from, to] : GetParam().edits) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  std::ofstream(folder_ / "variant.k") << text;
  const quentar_test::RunResult r = quentar_test::run_quentar("i=variant.k", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("energy balance grew"), std::string::npos) << r.output;
  const History energy = history("energy.out");
  const int ee = energy.column("Internal - elastic energy");
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int ew = energy.column("External - mechanical work");
  const int eb = energy.column("Energy balance");
  double largest = 0.0;
  for (const auto& row : energy.rows) largest = std::max(largest, std::fabs(row[ee]) + std::fabs(row[ek]));
  ASSERT_GT(largest, 3.0);  // the stretch stores 3.57 J
  for (const auto& row : energy.rows) {
    EXPECT_NEAR(row[eb], 0.0, 1e-6 * largest) << "t = " << row[0];
    // The turn does not take back the work of the stretch.
    if (row[0] > 2e-4) EXPECT_GT(row[ew], 0.99 * energy.rows[1][ew]) << "t = " << row[0];
  }
  EXPECT_GT(energy.rows.back()[0], 3.0e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, PrescribedTurn,
    testing::Values(TurnCase{"HeldAndSpunAboutZ", {}},
                    TurnCase{"SpunAlone", {{"1, 1, 7, 0, 0, 0, 1e-4", "1, 1, 0, 0, 0, 0, 1e-4"}}},
                    TurnCase{"HeldAlongTheAxis", {{"1, 1, 7, 0, 0, 0, 1e-4", "1, 1, 3, 0, 0, 0, 1e-4"}}},
                    TurnCase{"AboutX", {{"1, 6, 2, 100.0, 0", "1, 4, 2, 100.0, 0"}}},
                    TurnCase{"Accelerated", {{"1, 6, 2, 100.0, 0", "0, 6, 2, 1e5, 0"}}},
                    TurnCase{"ByAngle", {{"1, 6, 2, 100.0, 0", "2, 6, 3, 100.0, 0"}, {"*SET_NODE", "*CURVE\n3\n0, 0\n1, 1\n*SET_NODE"}}}),
    [](const testing::TestParamInfo<TurnCase>& info) { return std::string(info.param.name); });

TEST_F(PhysicsDeck, WaveBarExampleMatchesItsHeader) {
  run_example("wave_bar.k");
  const double c = p_wave_speed();
  const double stress = -kDensity * c * 10.0;
  const History prescribed = history("prescribed.out");
  const auto support = prescribed.rows_of("Prescribed motion id", 1);
  // The support holds the wave's force, 471 N, until the unloading returns.
  EXPECT_NEAR(mean_over(support, prescribed.column("Reaction force in X-direction"), 2e-6, 24e-6),
              -stress * kMm * kMm, 0.02 * std::abs(stress) * kMm * kMm);
  const History elements = history("element.out");
  const auto e50 = element_mean(elements, 50, "Stress XX");
  EXPECT_NEAR(mean_over(e50, 1, 12e-6, 22e-6), stress, 0.02 * std::abs(stress));
  EXPECT_NEAR(crossing_time(e50, 1, 0.5 * stress), 49.5 * kMm / c, 0.02 * 49.5 * kMm / c);
  const History nodes = history("node.out");
  const auto end = nodes.rows_of("Node id", 401);
  EXPECT_NEAR(crossing_time(end, nodes.column("X-velocity"), 0.0), 0.1 / c, 0.02 * 0.1 / c);
  const History energy = history("energy.out");
  const int eb = energy.column("Energy balance");
  for (const auto& r : energy.rows) EXPECT_NEAR(r[eb], energy.rows.front()[eb], 0.02 * energy.rows.front()[eb]);
}

TEST_F(PhysicsDeck, TaylorExampleConservesEnergyAndShortensTheRod) {
  run_example("taylor_impact.k");
  const History energy = history("energy.out");
  const int eb = energy.column("Energy balance");
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const double initial = energy.rows.front()[eb];
  // 0.5 m v^2 of the quarter rod: 8960 kg/m^3, radius 3.8 mm, 25.4 mm,
  // 190 m/s (the faceted section of the mesh holds 1 % less), less the
  // impact face's 2 %: the wall's symmetry plane holds it from time 0, so it
  // starts at rest.
  const double mass = 8960.0 * 0.25 * std::numbers::pi * 3.8e-3 * 3.8e-3 * 25.4e-3;
  EXPECT_NEAR(initial, 0.98 * 0.5 * mass * 190.0 * 190.0, 0.02 * initial);
  // The balance holds from the start and nearly all kinetic energy has
  // become plastic work.
  const double after_impact = energy.rows[2][eb];
  EXPECT_GT(after_impact, 0.99 * initial);
  for (std::size_t k = 2; k < energy.rows.size(); ++k)
    EXPECT_NEAR(energy.rows[k][eb], after_impact, 0.01 * initial) << "t = " << energy.rows[k][0];
  EXPECT_LT(energy.rows.back()[ek], 0.02 * initial);

  const History nodes = history("node.out");
  const auto top = nodes.rows_of("Node id", 751);
  const auto edge = nodes.rows_of("Node id", 19);
  const double length = top.back()[nodes.column("Z-coordinate")];
  const double radius = edge.back()[nodes.column("X-coordinate")];
  EXPECT_GT(length, 0.6 * 25.4e-3);
  EXPECT_LT(length, 0.75 * 25.4e-3);
  EXPECT_GT(radius, 1.5 * 3.8e-3);
  EXPECT_LT(radius, 2.2 * 3.8e-3);

  std::ifstream eroded(folder_ / "eroded_elements.info");
  std::string line;
  int count = 0;
  while (std::getline(eroded, line))
    if (!line.empty() && line[0] != '#') ++count;
  EXPECT_EQ(count, 0) << "eroded elements";
}

}  // namespace
