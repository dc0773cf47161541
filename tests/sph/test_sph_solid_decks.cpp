// Solid SPH particles run through the executable: an elastic bar against a
// wall (stress, wave speed and contact time of elastic wave theory) and a
// copper rod hitting a wall with Johnson-Cook plasticity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/sph/sph_deck_folder.h"
#include "core/mesh/material_codes.h"
#include "tests/sph/sph_state_file.h"
#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using quentar_test::RunResult;
using sph_test::StateFile;

class SphSolidDecks : public sph_test::SphDeckFolder {
 protected:
  StateFile state(int k) const {
    return sph_test::read_state_file(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin"));
  }
  // Mass-weighted mean velocity along axis j.
  static double mean_velocity(const StateFile& s, int j) {
    double mv = 0.0, m = 0.0;
    for (int i = 0; i < s.count; ++i) {
      mv += static_cast<double>(s.mass(i)) * s.v(i, j);
      m += s.mass(i);
    }
    return mv / m;
  }
  // Every row of energy.out keeps the first row's energy balance within
  // `share` of `reference`.
  void expect_flat_balance(double share, double reference) {
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    EXPECT_EQ(energy.problems, "");
    ASSERT_GT(energy.rows.size(), 5u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const double start = energy.rows.front()[balance];
    EXPECT_NEAR(start, reference, 0.02 * reference);
    for (const auto& row : energy.rows) EXPECT_NEAR(row[balance], start, share * reference) << row[0];
  }
};

// The steel bar of elastic_bar.k at 10 m/s against the wall, 28 mm long
// (448 particles, about half the steps) and run to 11 us: behind the front
// the stress is -rho c v = -471 MPa, the front runs at c = 6001 m/s, the
// wall's constant force stops the bar and throws it back in 2 L / c = 9.3
// us, after which it flies off near 10 m/s; the energy balance stays flat.
// Continued on four threads from the dump at 8 us, the run writes the
// one-thread run's energy rows and ends with its particles.
TEST_F(SphSolidDecks, ElasticBarFollowsTheWaveTheory) {
  const double rho = 7850.0, c = 6001.0, v = 10.0, length = 0.028;
  const std::string text = edited(deck_text("elastic_bar.k"), {{"0.0, 0.0, 0.0, 0.05, 0.004, 0.004", "0.0, 0.0, 0.0, 0.028, 0.004, 0.004"},
                                                              {"*TIME\n20e-6", "*TIME\n11e-6"},
                                                              {"*OUTPUT", "*GEOMETRY_BOX\n\"behind the front\"\n2, 0\n"
                                                               "0.003, 0.0, 0.0, 0.015, 0.004, 0.004\n"
                                                               "*SPH_SENSOR_STATE\n7, 2, 0\n*OUTPUT"}});
  const RunResult r = run_text(text, quentar_test::with_threads(1));
  ASSERT_EQ(r.status, 0) << r.output;
  // Mean stress of each 1 mm layer along the bar.
  const auto layers = [](const StateFile& s) {
    std::map<int, std::pair<double, int>> sum;
    for (int i = 0; i < s.count; ++i) {
      auto& [total, count] = sum[static_cast<int>(std::floor(s.x(i) / 0.001))];
      total += s.stress[0][static_cast<std::size_t>(i)];
      ++count;
    }
    std::map<int, double> mean;
    for (const auto& [k, tc] : sum) mean[k] = tc.first / tc.second;
    return mean;
  };
  // 4 us: the front has passed 24 mm; the stress from 3 to 15 mm.
  const StateFile at4 = state(1);
  ASSERT_TRUE(at4.ok);
  ASSERT_EQ(at4.count, 448);
  double sum = 0.0;
  int count = 0;
  for (const auto& [k, s] : layers(at4)) {
    if (k < 3 || k >= 15) continue;
    sum += s;
    ++count;
  }
  EXPECT_NEAR(sum / count, -rho * c * v, 0.05 * rho * c * v);
  // One-dimensional strain: the walls hold the sides at sigma_yy = sigma_zz
  // = nu / (1 - nu) sigma_xx (-202 MPa), so the state sensor over 3 to 15 mm
  // reads p = 292 MPa and a von Mises stress of 269 MPa.
  const double nu = 0.3, axial = rho * c * v, lateral = nu / (1.0 - nu) * axial;
  double side = 0.0;
  int inside = 0;
  for (int i = 0; i < at4.count; ++i) {
    if (at4.x(i) < 0.003 || at4.x(i) >= 0.015) continue;
    side += 0.5 * (at4.stress[1][static_cast<std::size_t>(i)] + at4.stress[2][static_cast<std::size_t>(i)]);
    ++inside;
  }
  ASSERT_GT(inside, 0);
  EXPECT_NEAR(side / inside, -lateral, 0.05 * lateral);
  // Rows of time, sensor id, position, velocity, pressure, plastic strain
  // and von Mises stress; the one nearest 4 us.
  std::istringstream rows(file("sph_sensor_state.out"));
  std::vector<double> near4;
  for (std::string line; std::getline(rows, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    std::vector<double> row;
    for (double value; in >> value;) row.push_back(value);
    if (row.size() == 11 && (near4.empty() || std::abs(row[0] - 4e-6) < std::abs(near4[0] - 4e-6))) near4 = row;
  }
  ASSERT_EQ(near4.size(), 11u);
  const double p_exact = (axial + 2.0 * lateral) / 3.0, mises = axial - lateral;
  EXPECT_NEAR(near4[8], p_exact, 0.03 * p_exact);
  EXPECT_NEAR(near4[10], mises, 0.03 * mises);
  // 4 us: the front (half the stress) at c t.
  const auto front_layers = layers(at4);
  double front = 0.0;
  for (const auto& [k, s] : front_layers) {
    const auto next = front_layers.find(k + 1);
    if (next == front_layers.end() || !(s <= -0.5 * rho * c * v && next->second > -0.5 * rho * c * v)) continue;
    front = 0.001 * (k + 0.5 + (-0.5 * rho * c * v - s) / (next->second - s));
  }
  EXPECT_NEAR(front / 4e-6, c, 0.05 * c);
  // The wall's force is constant while the bar touches it: the mean speed
  // climbs from -v to +v in 2 L / c.
  const double v4 = mean_velocity(at4, 0), v8 = mean_velocity(state(2), 0);
  const double contact = 2.0 * v / ((v8 - v4) / 4e-6);
  EXPECT_NEAR(contact, 2.0 * length / c, 0.05 * 2.0 * length / c);
  // The run's last step, at 11 us, writes the third state file.
  const StateFile last = state(3);
  ASSERT_TRUE(last.ok);
  EXPECT_GT(mean_velocity(last, 0), 0.9 * v);
  EXPECT_LT(mean_velocity(last, 0), 1.01 * v);
  EXPECT_DOUBLE_EQ(last.total_mass(), at4.total_mass());
  expect_flat_balance(0.02, 0.5 * at4.total_mass() * v * v);
  // Continued from the dump at 8 us (stress, strain and law history are in
  // the dump), the run ends with the whole run's particles. The continued
  // run takes four threads and appends exactly the whole run's rows after
  // the dump: the thread count changes no row and no particle. (A second
  // whole run on four threads would prove no more: below the share of
  // particles that wakes the thread team every phase runs on one thread;
  // the wide bar below runs the team.)
  const std::string whole = file("quentar_state_sph3.bin"), energy = file("energy.out");
  fs::remove(folder_ / "quentar_state_sph3.bin");
  const RunResult again =
      quentar_test::run_quentar("d=quentar_database2.bin", folder_, quentar_test::with_threads(4));
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(file("quentar_state_sph3.bin"), whole);
  quentar_test::expect_continued_rows(energy, file("energy.out"));
}

// A bar three times wider and 36 mm long (5184 particles, enough for the
// thread team) writes the same energy rows and particles on one and four
// threads over its first 0.5 us (16 steps, each phase of every step on the
// team).
TEST_F(SphSolidDecks, WideBarIsIdenticalOnOneAndFourThreads) {
  const std::string text = edited(deck_text("elastic_bar.k"), {{"0.0, 0.0, 0.0, 0.05, 0.004, 0.004", "0.0, 0.0, 0.0, 0.036, 0.012, 0.012"},
                                                              {"0.0, 0.0, 0.0, 0.0, 0.004, 0.004", "0.0, 0.0, 0.0, 0.0, 0.012, 0.012"},
                                                              {"4e-6, 1e-7, 4e-6", "1e-6, 1e-7, 0.0"},
                                                              {"*TIME\n20e-6", "*TIME\n0.5e-6"}});
  std::string energy[2], particles[2];
  const int threads[2] = {1, 4};
  for (int t = 0; t < 2; ++t) {
    const RunResult r = run_text(text, quentar_test::with_threads(threads[t]));
    ASSERT_EQ(r.status, 0) << r.output;
    const StateFile s = state(1);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, 5184);
    energy[t] = file("energy.out");
    particles[t] = file("quentar_state_sph1.bin");
    fs::remove(folder_ / "quentar_state_sph1.bin");
  }
  EXPECT_GT(energy[0].size(), 1000u);
  EXPECT_EQ(energy[1], energy[0]);
  EXPECT_EQ(particles[1], particles[0]);
}

// Elastic bars of elastic_bar.k with a section of 2 x 2 particles between
// the walls, struck against the wall and run past the time 2 L / c at which
// they leave it: the steel bar at 10 m/s, 20 mm long, in the solid and the
// acoustic formulation, and a bar of the elastic moduli of the ceramic at
// 1000 m/s, 12 mm long. The strain energy (energy.out's elastic internal
// energy: the particles' internal energy less the viscosity's share) never
// drops below zero (the bound is the rounding of the single-precision
// particle sums), and when the bar leaves the wall the wave has handed its
// strain energy back to the motion: the least internal energy of the run
// is below 2 % of the impact energy (a stress rate that trails the motion
// by half a step works on the bar like a negative viscosity and leaves it
// at -4.5 to -5.8 % there). The balance stays flat.
TEST_F(SphSolidDecks, ElasticBarsHandTheirStrainEnergyBackWhenTheyLeaveTheWall) {
  const std::pair<std::string, std::string> walls = {"0.0, 0.0, 0.0, 0.0, 0.004, 0.004",
                                                     "0.0, 0.0, 0.0, 0.0, 0.002, 0.002"};
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    double length, speed, density;
  } cases[] = {
      {"steel, solid formulation",
       {walls, {"0.0, 0.0, 0.0, 0.05, 0.004, 0.004", "0.0, 0.0, 0.0, 0.02, 0.002, 0.002"},
        {"4e-6, 1e-7, 4e-6", "5e-6, 1e-7, 5e-6"}, {"*TIME\n20e-6", "*TIME\n10e-6"}},
       0.02, 10.0, 7850.0},
      {"steel, acoustic formulation",
       {walls, {"0.0, 0.0, 0.0, 0.05, 0.004, 0.004", "0.0, 0.0, 0.0, 0.02, 0.002, 0.002"},
        {"0, 0, 0.0, 0.0, 0.0, 0.0, 1000", "0, 0, 0.0, 0.0, 0.0, 0.0, 1006"},
        {"4e-6, 1e-7, 4e-6", "5e-6, 1e-7, 5e-6"}, {"*TIME\n20e-6", "*TIME\n10e-6"}},
       0.02, 10.0, 7850.0},
      {"ceramic moduli at 1000 m/s",
       {walls, {"0.0, 0.0, 0.0, 0.05, 0.004, 0.004", "0.0, 0.0, 0.0, 0.012, 0.002, 0.002"},
        {"1, 7850, 210e9, 0.3", "1, 3215, 423.0e9, 0.1557"}, {"6, 1, -10.0,", "6, 1, -1000.0,"},
        {"4e-6, 1e-7, 4e-6", "2e-6, 1e-7, 2e-6"}, {"*TIME\n20e-6", "*TIME\n4e-6"}},
       0.012, 1000.0, 3215.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_text(edited(deck_text("elastic_bar.k"), c.edits));
    ASSERT_EQ(r.status, 0) << r.output;
    const double impact = 0.5 * c.density * c.length * 0.002 * 0.002 * c.speed * c.speed;
    expect_flat_balance(0.01, impact);
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    const auto elastic = static_cast<std::size_t>(energy.column("Internal - elastic energy"));
    double least = impact, at = -1.0;
    for (const auto& row : energy.rows) {
      if (row[elastic] >= least) continue;
      least = row[elastic];
      at = row[0];
    }
    EXPECT_GE(least, -1e-6 * impact) << "at " << at;
    EXPECT_LT(least, 0.02 * impact) << "at " << at;
  }
}

// The copper rod of taylor_bar.k against the wall: Johnson-Cook plasticity
// through the same point routine as the hexahedral rod of the examples
// (17.35 mm long, 7.12 mm foot radius after 60 us). At 0.95 mm spacing the
// SPH rod ends within 5 % of that length and of that foot radius (a
// viscosity acting on the plastic flow, or an uncorrected velocity gradient
// at the free surface, leaves the foot 10-20 % short), the density stays
// that of the copper within 2 %, the plastic strain columns are filled, and
// the kinetic energy goes into the particles' internal energy with a flat
// balance.
TEST_F(SphSolidDecks, TaylorRodShortensLikeTheHexahedralRod) {
  const RunResult r = run_text(deck_text("taylor_bar.k"), quentar_test::with_threads(2));
  ASSERT_EQ(r.status, 0) << r.output;
  const StateFile start = state(1), last = state(3);
  ASSERT_TRUE(last.ok);
  ASSERT_GT(last.count, 1000);
  const double half = 0.5 * 0.00095;
  double top = 0.0, foot = 0.0, plastic = 0.0;
  for (int i = 0; i < last.count; ++i) {
    top = std::max(top, static_cast<double>(last.z(i)) + half);
    if (last.z(i) < 0.0015) foot = std::max(foot, std::hypot(last.x(i), last.y(i)) + half);
  }
  ASSERT_GE(last.history_count, 2);
  for (float e : last.history[1]) plastic = std::max(plastic, static_cast<double>(e));
  EXPECT_NEAR(top, 0.01735, 0.05 * 0.01735);
  EXPECT_NEAR(foot, 0.00712, 0.05 * 0.00712);
  for (int i = 0; i < last.count; ++i) ASSERT_NEAR(last.value[8][i], 8960.0, 0.02 * 8960.0) << i;
  EXPECT_GT(plastic, 0.8);
  EXPECT_DOUBLE_EQ(last.total_mass(), start.total_mass());
  const double kinetic = 0.5 * start.total_mass() * 190.0 * 190.0;
  expect_flat_balance(0.02, kinetic);
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  const auto ke = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  EXPECT_LT(energy.rows.back()[ke], 0.05 * kinetic);
}

// The first 6 us of the rod of taylor_bar.k (the whole 60 us run above is
// a long test): the same Johnson-Cook point routine, rod lattice and wall.
// The foot already spreads beyond the rod's radius with a plastic strain
// beyond 0.3, the density stays that of the copper within 2 %, the mass is
// kept, and the kinetic energy the rod has lost is in the particles'
// internal energy with a flat balance.
TEST_F(SphSolidDecks, TaylorRodFootFlowsPlasticallyAtTheWall) {
  const std::string text =
      edited(deck_text("taylor_bar.k"), {{"20e-6, 1e-6, 20e-6", "2e-6, 1e-7, 2e-6"}, {"*TIME\n60e-6", "*TIME\n6e-6"}});
  const RunResult r = run_text(text, quentar_test::with_threads(2));
  ASSERT_EQ(r.status, 0) << r.output;
  const StateFile start = state(1), last = state(3);
  ASSERT_TRUE(last.ok);
  ASSERT_GT(last.count, 1000);
  const double half = 0.5 * 0.00095;
  double foot = 0.0, plastic = 0.0;
  for (int i = 0; i < last.count; ++i)
    if (last.z(i) < 0.0015) foot = std::max(foot, std::hypot(last.x(i), last.y(i)) + half);
  ASSERT_GE(last.history_count, 2);
  for (float e : last.history[1]) plastic = std::max(plastic, static_cast<double>(e));
  EXPECT_GT(foot, 0.0038 + 1.5 * half);
  EXPECT_GT(plastic, 0.3);
  for (int i = 0; i < last.count; ++i) ASSERT_NEAR(last.value[8][i], 8960.0, 0.02 * 8960.0) << i;
  EXPECT_DOUBLE_EQ(last.total_mass(), start.total_mass());
  const double kinetic = 0.5 * start.total_mass() * 190.0 * 190.0;
  expect_flat_balance(0.02, kinetic);
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  const auto ke = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  EXPECT_LT(energy.rows.back()[ke], 0.9 * kinetic);
}

// The bar of elastic_bar.k made of *MAT_JH_CERAMIC at 1000 m/s, 20 mm long
// (320 particles): the impact stress, about 38 GPa, is far beyond the
// ceramic's elastic limit (14.6 GPa). The ceramic's law damages the layers
// at the wall and the bar leaves it (2 L / c = 3.4 us) with less than four
// fifths of its kinetic energy, the rest in the particles' internal energy;
// the same bar of an elastic material of the ceramic's moduli leaves with
// more than 80 %. Both keep the balance flat.
TEST_F(SphSolidDecks, CeramicBarIsDamagedAtTheWall) {
  const std::string steel = "*MAT_ELASTIC\n\"steel\"\n1, 7850, 210e9, 0.3\n";
  const struct {
    const char* name;
    const char* material;
    double low, high;
  } cases[] = {
      {"ceramic",
       "*MAT_JH_CERAMIC\n\"ceramic\"\n1, 3215, 183e9\n0.96, 0.35, 0, 1.0, 0.65, 1.0, 0.37e9, 0.8\n"
       "14.6e9, 0, 0, 0.48, 0.48, 204.785e9, 0, 0\n0, 0\n",
       0.5, 0.8},
      // The elastic bar leaves with 82 % of its kinetic energy at 20 mm
      // (87 % at 50 mm), the rest taken by the fronts' artificial
      // viscosity, which takes a larger share of a shorter bar; the ringing
      // after it leaves swaps some 3 % between kinetic and strain energy
      // (81.5 % kinetic at 5 us). Hence 80 %.
      {"elastic", "*MAT_ELASTIC\n\"elastic ceramic\"\n1, 3215, 423.0e9, 0.1557\n", 0.80, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_text(edited(deck_text("elastic_bar.k"),
                                        {{steel, c.material},
                                         {"6, 1, -10.0,", "6, 1, -1000.0,"},
                                         {"0.0, 0.0, 0.0, 0.05, 0.004, 0.004", "0.0, 0.0, 0.0, 0.02, 0.004, 0.004"},
                                         {"4e-6, 1e-7, 4e-6", "2e-6, 1e-7, 2e-6"},
                                         {"20e-6", "5e-6"}}));
    ASSERT_EQ(r.status, 0) << r.output;
    const StateFile start = state(1), last = state(3);
    ASSERT_TRUE(last.ok);
    const double kinetic = 0.5 * start.total_mass() * 1000.0 * 1000.0;
    expect_flat_balance(0.01, kinetic);
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    const auto ke = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
    EXPECT_GE(energy.rows.back()[ke], c.low * kinetic);
    EXPECT_LE(energy.rows.back()[ke], c.high * kinetic);
    ASSERT_GE(last.history_count, 3);
    // Damage (third history column) of the layers next to the wall.
    double wall = 0.0;
    for (int i = 0; i < last.count; ++i)
      if (last.x(i) < 0.005) wall = std::max(wall, static_cast<double>(last.history[2][i]));
    if (std::string(c.name) == "ceramic") EXPECT_GT(wall, 0.5);
    else EXPECT_EQ(wall, 0.0);
  }
}

}  // namespace
