// Particles of the two-dimensional SPH module against the structure, run
// through the executable: a water column resting in a tank of hexahedra that
// crosses the plane z = 0 (the tank carries the water's weight), the same
// water falling onto the free tank (the impulse of sph_contact.out is the
// tank's momentum), thread counts, a restart in the middle of the run, and
// the input errors of the contact structure.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sph/sph_deck_folder.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::RunResult;

// The water's weight: 100 kg of a 1 m deep slice under 9.81 m/s^2.
constexpr double kWeight = 981.0;
constexpr double kSpacing = 0.0125;

// The water falls at 1 m/s onto the tank, which is free and without
// gravity; one contact row per step.
const char* const kFalling =
    "*INITIAL_VELOCITY\n6, 2, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n";

class SphPlaneContactDecks : public sph_test::SphDeckFolder {
 protected:
  // The rows of sph_contact.out: time, id, fx, fy, fz, elastic energy,
  // friction energy, deepest penetration, its particle.
  std::vector<std::vector<double>> contact_rows() const {
    std::vector<std::vector<double>> out;
    std::istringstream in(file("sph_contact.out"));
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      std::istringstream fields(line);
      std::vector<double> row;
      for (double v; fields >> v;) row.push_back(v);
      out.push_back(row);
    }
    return out;
  }

  // The tank deck without its supports and gravity: the water falls onto
  // the free tank.
  static std::string falling_deck() {
    std::string text = deck_text("tank_plane.k");
    const std::size_t from = text.find("*BC_MOTION"), to = text.find("*OUTPUT");
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(to, std::string::npos);
    text.replace(from, to - from, kFalling);
    return edited(text, {{"0.1, 0.002, 0.25\n*TIME\n0.5\n", "0.01, 1e-6\n*TIME\n0.04\n"}});
  }
};

// Gravity grows to 9.81 m/s^2 by 0.3 s; from 0.35 s on the column rests and
// the tank carries its weight: the mean force of the contact rows is 981 N
// along -y within 2 %, none along x beyond 2 % of it and none along z; no
// particle sinks into the tank's faces by more than a tenth of its spacing;
// the module keeps the 100 kg; the energy balance stays within 15 % of
// gravity's work (the resting column's particles keep jittering on the
// faces, whose damping and artificial viscosity the balance books).
TEST_F(SphPlaneContactDecks, WaterRestsOnTheTankWithItsWeight) {
  const RunResult r = run_text(deck_text("tank_plane.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  const auto rows = contact_rows();
  ASSERT_GT(rows.size(), 200u);
  double fx = 0.0, fy = 0.0, deepest = 0.0;
  int resting = 0;
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 9u);
    EXPECT_EQ(row[4], 0.0) << row[0];
    deepest = std::max(deepest, row[7]);
    if (row[0] < 0.35) continue;
    ++resting;
    fx += row[2];
    fy += row[3];
  }
  ASSERT_GT(resting, 50);
  EXPECT_NEAR(fy / resting, -kWeight, 0.02 * kWeight);
  EXPECT_LT(std::fabs(fx / resting), 0.02 * kWeight);
  EXPECT_GT(deepest, 0.0);
  EXPECT_LT(deepest, 0.1 * kSpacing);

  const auto e = quentar_test::read_history(folder_ / "energy.out");
  EXPECT_EQ(e.problems, "");
  const auto balance = static_cast<std::size_t>(e.column("Energy balance"));
  const auto work = static_cast<std::size_t>(e.column("External - mechanical work"));
  ASSERT_GT(e.rows.size(), 100u);
  EXPECT_GT(e.rows.back()[work], 4.0);
  for (const auto& row : e.rows) EXPECT_LE(std::fabs(row[balance]), 0.15 * e.rows.back()[work]) << row[0];

  std::istringstream mass(file("Mass.out"));
  int mass_rows = 0;
  for (std::string line; std::getline(mass, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    double t = 0.0, m = 0.0;
    fields >> t >> m;
    EXPECT_NEAR(m, 100.0, 1e-3) << t;
    ++mass_rows;
  }
  EXPECT_GT(mass_rows, 3);
}

// The water falls onto the free tank: the impulse of the contact rows is
// the tank's momentum change (within 1 %), the water loses what the tank
// gains (100 N s in all, within 0.1 %), nothing moves along x or z, the
// particles stop at the floor within a quarter of their spacing, and the
// energy balance keeps the water's 50 J within 1 %.
TEST_F(SphPlaneContactDecks, FallingWaterGivesTheFreeTankItsMomentum) {
  const RunResult r = run_text(falling_deck());
  ASSERT_EQ(r.status, 0) << r.output;
  const auto c = contact_rows();
  ASSERT_GT(c.size(), 50u);
  double impulse[3] = {0.0, 0.0, 0.0}, deepest = 0.0;
  for (std::size_t k = 0; k + 1 < c.size(); ++k) {
    for (int d = 0; d < 3; ++d) impulse[d] += c[k][2 + d] * (c[k + 1][0] - c[k][0]);
    deepest = std::max(deepest, c[k][7]);
  }
  EXPECT_LT(impulse[1], -10.0);
  EXPECT_EQ(impulse[2], 0.0);
  EXPECT_LT(deepest, 0.25 * kSpacing);

  const auto parts = quentar_test::read_history(folder_ / "part.out");
  const auto px = static_cast<std::size_t>(parts.column("Momentum in X-direction"));
  const auto py = static_cast<std::size_t>(parts.column("Momentum in Y-direction"));
  const auto pz = static_cast<std::size_t>(parts.column("Momentum in Z-direction"));
  const auto tank = parts.rows_of("Part id", 1), water = parts.rows_of("Part id", 2);
  ASSERT_FALSE(tank.empty());
  ASSERT_FALSE(water.empty());
  EXPECT_NEAR(tank.back()[py], impulse[1], 0.01 * std::fabs(impulse[1]));
  EXPECT_NEAR(tank.back()[py] + water.back()[py], -100.0, 0.1);
  EXPECT_NEAR(tank.back()[px] + water.back()[px], 0.0, 0.01);
  EXPECT_NEAR(tank.back()[pz] + water.back()[pz], 0.0, 1e-6);

  const auto e = quentar_test::read_history(folder_ / "energy.out");
  const auto balance = static_cast<std::size_t>(e.column("Energy balance"));
  const auto damping = static_cast<std::size_t>(e.column("Contact  - damping energy"));
  ASSERT_GT(e.rows.size(), 50u);
  for (const auto& row : e.rows) {
    EXPECT_NEAR(row[balance], 50.0, 0.01 * 50.0) << row[0];
    EXPECT_GE(row[damping], 0.0) << row[0];
  }
  EXPECT_GT(e.rows.back()[damping], 0.0);
}

// The water falls onto a held floor of rigid shells across the plane: the
// impulse the floor takes is the water's momentum change (within 1 %), along
// y only; the water stops at the floor within a quarter of its spacing and
// the energy balance keeps its 10 J within 3 %. The floor tilted about x out
// of the plane (normal (0, 1, -1)/sqrt 2) meets the plane in the same line:
// the water sees the same floor, stops as deep in the plane (within 5 %)
// and takes the same impulse (within 1 %).
TEST_F(SphPlaneContactDecks, ShellFloorTakesTheWatersMomentum) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
  } cases[] = {
      {"floor across the plane", {}},
      {"floor tilted out of the plane",
       {{"1, -0.3, 0.0, -0.5\n2, 0.0, 0.0, -0.5\n3, 0.3, 0.0, -0.5\n4, -0.3, 0.0, 0.5\n5, 0.0, 0.0, 0.5\n"
         "6, 0.3, 0.0, 0.5\n",
         "1, -0.3, -0.5, -0.5\n2, 0.0, -0.5, -0.5\n3, 0.3, -0.5, -0.5\n4, -0.3, 0.5, 0.5\n5, 0.0, 0.5, 0.5\n"
         "6, 0.3, 0.5, 0.5\n"}}},
  };
  double straight_impulse = 0.0, straight_deepest = 0.0;
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    const RunResult r = run_text(edited(deck_text("shell_floor_plane.k"), cs.edits));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto c = contact_rows();
    ASSERT_GT(c.size(), 50u);
    double impulse[3] = {0.0, 0.0, 0.0}, deepest = 0.0;
    for (std::size_t k = 0; k + 1 < c.size(); ++k) {
      for (int d = 0; d < 3; ++d) impulse[d] += c[k][2 + d] * (c[k + 1][0] - c[k][0]);
      deepest = std::max(deepest, c[k][7]);
    }
    EXPECT_LT(impulse[1], -15.0);
    EXPECT_EQ(impulse[2], 0.0);
    EXPECT_NEAR(impulse[0], 0.0, 1e-3 * std::fabs(impulse[1]));
    EXPECT_GT(deepest, 0.0);
    EXPECT_LT(deepest, 0.25 * kSpacing);
    if (cs.edits.empty()) {
      straight_impulse = impulse[1];
      straight_deepest = deepest;
    } else {
      EXPECT_NEAR(impulse[1], straight_impulse, 0.01 * std::fabs(straight_impulse));
      EXPECT_NEAR(deepest, straight_deepest, 0.05 * straight_deepest);
    }

    const auto parts = quentar_test::read_history(folder_ / "part.out");
    const auto py = static_cast<std::size_t>(parts.column("Momentum in Y-direction"));
    const auto water = parts.rows_of("Part id", 2);
    ASSERT_GE(water.size(), 2u);
    EXPECT_NEAR(water.front()[py], -20.0, 1e-3);
    // The water gains what the floor takes (the floor pushes it up).
    EXPECT_NEAR(water.back()[py] - water.front()[py], -impulse[1], 0.01 * std::fabs(impulse[1]));

    const auto e = quentar_test::read_history(folder_ / "energy.out");
    const auto balance = static_cast<std::size_t>(e.column("Energy balance"));
    ASSERT_GT(e.rows.size(), 50u);
    for (const auto& row : e.rows) EXPECT_NEAR(row[balance], 10.0, 0.03 * 10.0) << row[0];
  }
}

// A finer column (6,250 particles, enough for the thread team) falling onto
// the held tank: one and four threads write the same contact, energy and
// plane-module rows.
TEST_F(SphPlaneContactDecks, ThreadCountsGiveIdenticalRows) {
  const std::string text = edited(deck_text("tank_plane.k"),
                                  {{"2, 1, 0.0125, 0.0, 0.0, 0.1, 0.0", "2, 1, 0.004, 0.0, 0.0, 0.1, 0.0"},
                                   {"*OUTPUT\n0.1, 0.002, 0.25\n*TIME\n0.5\n",
                                    std::string(kFalling) + "*OUTPUT\n0.001, 0.0002, 1.0\n*TIME\n0.006\n"}});
  const char* names[3] = {"sph_contact.out", "energy.out", "Energy_levels.out"};
  std::string files[2][3];
  for (int t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    const RunResult r = run_text(text, quentar_test::with_threads(t == 0 ? 1 : 4));
    ASSERT_EQ(r.status, 0) << r.output;
    for (int k = 0; k < 3; ++k) files[t][k] = file(names[k]);
  }
  for (int k = 0; k < 3; ++k) {
    EXPECT_GT(files[0][k].size(), 500u) << names[k];
    EXPECT_EQ(files[1][k], files[0][k]) << names[k];
  }
  // The water reached the tank within the run.
  double largest = 0.0;
  for (const auto& row : contact_rows()) largest = std::max(largest, std::fabs(row[3]));
  EXPECT_GT(largest, 100.0);
}

// A run continued from the dump at 0.17 s, with the column on the floor and
// gravity still growing, writes the uninterrupted run's last contact,
// energy and plane-module rows.
TEST_F(SphPlaneContactDecks, RestartInTheMiddleEqualsTheWholeRun) {
  RunResult r = run_text(
      edited(deck_text("tank_plane.k"), {{"0.1, 0.002, 0.25\n*TIME\n0.5\n", "0.1, 0.002, 0.17\n*TIME\n0.25\n"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  const char* names[4] = {"sph_contact.out", "energy.out", "Energy_levels.out", "Mass.out"};
  std::string whole[4];
  for (int k = 0; k < 4; ++k) whole[k] = file(names[k]);
  r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  const auto tail = [](const std::string& text) {
    const std::size_t at = text.rfind('\n', text.size() - 2);
    return text.substr(at + 1);
  };
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(names[k]);
    ASSERT_GT(whole[k].size(), 100u);
    EXPECT_EQ(tail(file(names[k])), tail(whole[k]));
  }
}

// Input errors of the contact structure of the plane module: each ends the
// run with status 1, its message and a record in the error file.
TEST_F(SphPlaneContactDecks, ContactInputErrorsEndTheRun) {
  const std::string deck = deck_text("tank_plane.k");
  const std::string contact = "*SPH\n6, 1, 0.0, 0.0, 0.0, 0.0, 24\n";
  // The tank lifted off the plane: its nodes from z = 0.1 to 0.5.
  std::string lifted = deck;
  for (std::size_t at = lifted.find(", -0.5\n"); at != std::string::npos; at = lifted.find(", -0.5\n", at))
    lifted.replace(at, 7, ", 0.1\n");
  const struct {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> edits;
    const char* message;
  } cases[] = {
      {"entity type", deck, {{contact, "*SPH\n5, 1, 0.0, 0.0, 0.0, 0.0, 24\n"}}, "Invalid entity type"},
      {"entity type screen line", deck, {{contact, "*SPH\n5, 1, 0.0, 0.0, 0.0, 0.0, 24\n"}},
       "Error:  Contact not correctly defined in *SPH."},
      {"unknown part", deck, {{contact, "*SPH\n6, 9, 0.0, 0.0, 0.0, 0.0, 24\n"}}, "Invalid part ID"},
      {"unknown part set", deck, {{contact, "*SPH\n7, 9, 0.0, 0.0, 0.0, 0.0, 24\n"}}, "*SPH"},
      {"negative friction", deck, {{contact, "*SPH\n6, 1, -0.1, 0.0, 0.0, 0.0, 24\n"}},
       "the contact friction coefficient must not be negative"},
      {"negative time-step floor", deck, {{contact, "*SPH\n6, 1, 0.0, 0.0, 0.0, -1e-3, 24\n"}},
       "the contact time-step floor must not be negative"},
      {"structure off the plane", lifted, {}, "no face of the contact structure crosses the plane z = 0"},
      {"particles as the structure", deck, {{contact, "*SPH\n6, 2, 0.0, 0.0, 0.0, 0.0, 24\n"}},
       "no face of the contact structure crosses the plane z = 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_input_error(c.text, c.edits, c.message);
  }
}

}  // namespace
