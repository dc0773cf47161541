// SPH particles moving through time, run through the executable: a
// hydrostatic tank, a collapsing water column, thread counts, a restart in
// the middle of a run and a model that fits one neighbour cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/sph/sph_state_file.h"
#include "tests/support/history_file.h"
#include "tests/sph/sph_deck_folder.h"
#include "tests/support/quentar_run.h"

namespace {

namespace fs = std::filesystem;
using quentar_test::RunResult;
using sph_test::StateFile;

class SphStepDecks : public sph_test::SphDeckFolder {
 protected:
  StateFile state(int k) const {
    return sph_test::read_state_file(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin"));
  }

  // The energy balance of every row of energy.out stays within `share` of
  // the largest work done on the model (with `from_start`: its change from
  // the first row, for models that start moving); the SPH viscosity energy
  // never decreases. Returns the largest work.
  double expect_flat_energy_balance(double share, bool from_start = false) {
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    EXPECT_EQ(energy.problems, "");
    EXPECT_GT(energy.rows.size(), 5u);
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    const auto work = static_cast<std::size_t>(energy.column("External - mechanical work"));
    const auto viscosity = static_cast<std::size_t>(energy.column("SPH - artificial viscosity energy"));
    double largest = 0.0, last_viscosity = 0.0;
    for (const auto& row : energy.rows) largest = std::max(largest, std::fabs(row[work]));
    const double start = from_start && !energy.rows.empty() ? energy.rows.front()[balance] : 0.0;
    for (const auto& row : energy.rows) {
      EXPECT_LE(std::fabs(row[balance] - start), share * largest) << row[0];
      EXPECT_GE(row[viscosity], last_viscosity) << row[0];
      last_viscosity = row[viscosity];
    }
    return largest;
  }
  // The largest particle speed of a state file.
  static double fastest_speed(const StateFile& s) {
    double fastest = 0.0;
    for (int i = 0; i < s.count; ++i)
      fastest = std::max<double>(fastest, std::sqrt(s.v(i, 0) * s.v(i, 0) + s.v(i, 1) * s.v(i, 1) + s.v(i, 2) * s.v(i, 2)));
    return fastest;
  }
  // Still water: the mean pressure of the bottom layer (the `bottom`
  // particles below z = dx) over rho g d, d its mean depth below the free
  // surface half a spacing above the top particles.
  static double bottom_pressure_ratio(const StateFile& s, double dx, int& bottom) {
    float top = 0.0f;
    for (int i = 0; i < s.count; ++i) top = std::max(top, s.z(i));
    double bottom_p = 0.0, bottom_z = 0.0;
    bottom = 0;
    for (int i = 0; i < s.count; ++i) {
      if (s.z(i) >= dx) continue;
      bottom_p += s.value[9][i];
      bottom_z += s.z(i);
      ++bottom;
    }
    if (bottom == 0) return 0.0;
    const double d = top + 0.5 * dx - bottom_z / bottom;
    return bottom_p / bottom / (1000.0 * 9.81 * d);
  }
  // A column of still water 0.2 m deep over a floor of area `area` at the
  // end of a run (state `s`, `count` particles 0.025 m apart, `bottom` of
  // them in the bottom layer; water of 1000 kg/m^3 with a bulk modulus of
  // 490,500 Pa under 9.81 m/s^2): the bottom layer's pressure rho g d
  // within 1 %, the water at rest, the internal energy that of the
  // compressed column, (rho g)^2 A H^3 / (6 K), within 10 %, and a flat
  // energy balance.
  void expect_still_column(const StateFile& s, int count, int bottom, double area) {
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, count);
    const double dx = 0.025, depth = 0.2, rho_g = 1000.0 * 9.81, bulk = 490500.0;
    int in_bottom = 0;
    EXPECT_NEAR(bottom_pressure_ratio(s, dx, in_bottom), 1.0, 0.01);
    ASSERT_EQ(in_bottom, bottom);
    EXPECT_LT(fastest_speed(s), 1e-3 * std::sqrt(9.81 * depth));
    const auto energy = quentar_test::read_history(folder_ / "energy.out");
    ASSERT_FALSE(energy.rows.empty());
    const double internal = energy.rows.back()[static_cast<std::size_t>(energy.column("Internal - elastic energy"))];
    EXPECT_NEAR(internal / (rho_g * rho_g * area * depth * depth * depth / (6.0 * bulk)), 1.0, 0.1);
    expect_flat_energy_balance(0.01);
  }
  // The collapsing column of `text` (dam_break.k or a copy in another
  // formulation or spacing, `count` particles of `mass` kg): the front
  // inside the experiments' band widened by `share`, never before the
  // shallow-water front, the mass kept, a flat energy balance.
  void dam_break_front(const std::string& text, int count, double mass, double share);
  // dam_break.k in formulation `formulation`.
  static std::string dam_break_in(const std::string& formulation) {
    return edited(deck_text("dam_break.k"), {{"0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", "0, 0, 0.0, 0.0, 0.0, 0.0, " + formulation + "\n"}});
  }
};

// The tank of water settles under gravity (tank_narrow.k, the column of
// tank.k between walls 0.1 m apart: 80 particles): pressure rho g d below
// the free surface within 3 % (the bottom layer included), the particles at
// rest, the mass exactly kept, and a flat energy balance; in the Classic
// and the default formulation.
TEST_F(SphStepDecks, TankSettlesToTheHydrostaticPressure) {
  const struct {
    const char* name;
    const char* header;
    const char* formulation_line;
  } cases[] = {
      {"Classic", "0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", "  Classic SPH formulation\n"},
      {"default", "0, 0, 0.0, 0.0, 0.0, 0.0, 0\n", "  Gamma-SPH-ALE formulation (1006) for fluid parts only\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult r = run_text(edited(deck_text("tank_narrow.k"), {{"0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", c.header}}));
    ASSERT_EQ(r.status, 0) << r.output;
    const StateFile s = state(1);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, 80);
    EXPECT_EQ(s.total_mass(), 10.0);
    const double dx = 0.05, rho_g = 1000.0 * 9.81;
    float top = 0.0f;
    for (int i = 0; i < s.count; ++i) top = std::max(top, s.z(i));
    const double surface = top + 0.5 * dx;
    // Mean pressure and height of each layer of particles.
    std::map<int, std::pair<double, double>> layers;
    std::map<int, int> counts;
    for (int i = 0; i < s.count; ++i) {
      const double speed = std::sqrt(s.v(i, 0) * s.v(i, 0) + s.v(i, 1) * s.v(i, 1) + s.v(i, 2) * s.v(i, 2));
      EXPECT_LT(speed, 0.01 * std::sqrt(9.81 * 1.0)) << i;
      const int layer = static_cast<int>(s.z(i) / dx);
      layers[layer].first += s.value[9][i];
      layers[layer].second += s.z(i);
      ++counts[layer];
    }
    ASSERT_EQ(layers.size(), 20u);
    for (const auto& [layer, sums] : layers) {
      const double p = sums.first / counts[layer], z = sums.second / counts[layer];
      const double depth = surface - z;
      if (depth < 2.0 * dx) continue;  // the surface layers' pressure is a fraction of the resolution
      EXPECT_NEAR(p / (rho_g * depth), 1.0, 0.03) << "layer " << layer;
    }
    expect_flat_energy_balance(0.01);
    const std::string info = file("sph.info");
    EXPECT_NE(info.find(c.formulation_line), std::string::npos) << info;
    EXPECT_NE(info.find("  Using device: host CPU, "), std::string::npos) << info;
    EXPECT_NE(info.find("[ SPH TIMING INFO ]\n"), std::string::npos) << info;
    EXPECT_NE(info.find("  momentum  "), std::string::npos) << info;
    // The part sums: the SPH part holds the particles' mass.
    const auto parts = quentar_test::read_history(folder_ / "part.out");
    const auto water = parts.rows_of("Part id", 1);
    ASSERT_FALSE(water.empty());
    EXPECT_NEAR(water.back()[static_cast<std::size_t>(parts.column("Physical mass"))], 10.0, 1e-4);
  }
}

// Still water by the walls (still_tank.k: 64 particles, every one within
// reach of a wall) in the Classic and the default formulation: after the
// gravity ramp the bottom layer's pressure is rho g d within 1 % (the
// mirrored layers below the floor must carry the column's hydrostatic rise,
// or the smoothed densities fall and the water sinks), the water is at rest,
// the internal energy is that of the compressed column, (rho g)^2 A H^3 /
// (6 K), within 10 %, and the energy balance is flat.
TEST_F(SphStepDecks, StillTankKeepsTheHydrostaticColumnByTheWalls) {
  for (const char* header : {"0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", "0, 0, 0.0, 0.0, 0.0, 0.0, 0\n"}) {
    SCOPED_TRACE(header);
    const RunResult r = run_text(edited(deck_text("still_tank.k"), {{"0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", header}}));
    ASSERT_EQ(r.status, 0) << r.output;
    expect_still_column(state(2), 64, 8, 0.1 * 0.05);
  }
}

// The Classic formulation's still water for 20 s (still_tank_classic.k: 32
// particles, every one within reach of a wall): the same answers at the
// end. The densities are smoothed some 1,700 times: a smoothing that pulls
// the particles whose kernel reaches the free surface (and rest off the
// hydrostatic density) to their neighbours' mean lifts the column a little
// each time, and the internal energy then falls below zero within 20 s.
TEST_F(SphStepDecks, StillTankHoldsTwentySecondsInTheClassicFormulation) {
  const RunResult r = run_text(deck_text("still_tank_classic.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  expect_still_column(state(2), 32, 4, 0.05 * 0.05);
}

// A column a = 0.2 m wide and 2a high collapses: the front along the floor
// reaches x = 1.5a, 2a, 2.5a and 3a at the dimensionless times T = t
// sqrt(2 g / a) of the column-collapse experiments (within 10 % of their
// band) and never before the shallow-water front (T = (x/a - 1) / 2). The
// Classic formulation with ten particles across the column lands within
// 10 % (T = 1.09, 1.56, 1.98, 2.36; finer Classic columns run earlier,
// towards the inviscid answer, and leave the band).
TEST_F(SphStepDecks, ClassicDamBreakFrontLandsWithinTenPercentOfTheExperiments) {
  dam_break_front(deck_text("dam_break.k"), 400, 3.2, 0.1);
}

// The renormalised, the acoustic and the symplectic formulations at the
// same resolution.
TEST_F(SphStepDecks, DamBreakFrontFollowsTheExperiments) {
  for (const char* formulation : {"4", "6", "101"}) {
    SCOPED_TRACE(formulation);
    dam_break_front(dam_break_in(formulation), 400, 3.2, 0.1);
  }
}

// The default formulation with twenty particles across the column (with
// ten its front arrives up to 5 % late): a slab two spacings thick, 1,600
// particles, lands inside the experiments' band widened by 5 % (T = 1.14,
// 1.67, 2.12, 2.53).
TEST_F(SphStepDecks, DefaultFormulationDamBreakAtTwentyParticlesAcrossLandsInTheBand) {
  const std::string text = edited(dam_break_in("0"), {{"0.0, 0.0, 0.0, 0.2, 0.04, 0.4", "0.0, 0.0, 0.0, 0.2, 0.02, 0.4"},
                                                      {"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.01, 0.0, 0.0, 0.1, 0.0"},
                                                      {"0.0, 0.0, 0.0, 1.0, 0.04, 0.0", "0.0, 0.0, 0.0, 1.0, 0.02, 0.0"},
                                                      {"*TIME\n0.31", "*TIME\n0.28"}});
  dam_break_front(text, 1600, 1.6, 0.05);
}

void SphStepDecks::dam_break_front(const std::string& text, int count, double mass, double share) {
  const RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  const double a = 0.2, scale = std::sqrt(2.0 * 9.81 / a), interval = 0.0101;
  std::vector<double> times = {0.0}, fronts = {1.0};
  const double first_mass = state(1).total_mass();
  for (int k = 1;; ++k) {
    const StateFile s = state(k);
    if (!s.ok) break;
    float front = 0.0f;
    for (int i = 0; i < s.count; ++i) front = std::max(front, s.x(i));
    times.push_back(k * interval * scale);
    fronts.push_back(front / a);
    EXPECT_EQ(s.count, count);
    EXPECT_EQ(s.total_mass(), first_mass);
  }
  ASSERT_GE(times.size(), 28u);
  EXPECT_NEAR(first_mass, mass, 1e-5);
  const struct {
    double x, low, high;
  } band[] = {{1.5, 1.15, 1.24}, {2.0, 1.66, 1.72}, {2.5, 2.16, 2.20}, {3.0, 2.55, 2.72}};
  for (const auto& b : band) {
    SCOPED_TRACE(b.x);
    std::size_t k = 1;
    while (k < fronts.size() && fronts[k] < b.x) ++k;
    ASSERT_LT(k, fronts.size());
    const double arrival = times[k - 1] + (times[k] - times[k - 1]) * (b.x - fronts[k - 1]) / (fronts[k] - fronts[k - 1]);
    EXPECT_GE(arrival, (1.0 - share) * b.low);
    EXPECT_LE(arrival, (1.0 + share) * b.high);
    EXPECT_GT(arrival, (b.x - 1.0) / 2.0);
  }
  expect_flat_energy_balance(0.02);
  // The next run starts without this run's state files.
  for (int k = 1; fs::remove(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin")); ++k) continue;
}

// The first 0.06 s of the collapse of dam_break.k (T = 0.59) in each
// formulation of the test above (the whole collapse there is a long
// test): the front leaves the column, moving out at every state file and
// never ahead of the shallow-water front (x/a = 1 + 2 T), with every
// particle and the mass kept and a flat energy balance.
TEST_F(SphStepDecks, DamBreakColumnStartsToSpreadInEachFormulation) {
  const double a = 0.2, scale = std::sqrt(2.0 * 9.81 / a), interval = 0.0101, end = 0.06;
  for (const char* formulation : {"1", "4", "6", "101"}) {
    SCOPED_TRACE(formulation);
    const std::string header = std::string("0, 0, 0.0, 0.0, 0.0, 0.0, ") + formulation + "\n";
    const RunResult r = run_text(
        edited(deck_text("dam_break.k"), {{"0, 0, 0.0, 0.0, 0.0, 0.0, 1\n", header}, {"*TIME\n0.31", "*TIME\n0.06"}}));
    ASSERT_EQ(r.status, 0) << r.output;
    const double mass = state(1).total_mass();
    EXPECT_NEAR(mass, 3.2, 1e-5);
    double last = 1.0;
    int k = 1;
    for (;; ++k) {
      const StateFile s = state(k);
      if (!s.ok) break;
      EXPECT_EQ(s.count, 400);
      EXPECT_EQ(s.total_mass(), mass);
      float front = 0.0f;
      for (int i = 0; i < s.count; ++i) front = std::max(front, s.x(i));
      const double t = std::min(k * interval, end);
      EXPECT_GT(front / a, k == 1 ? 0.9 : last) << k;
      EXPECT_LT(front / a, 1.0 + 2.0 * t * scale) << k;
      last = front / a;
    }
    EXPECT_EQ(k, 7) << "five dumps and the last step";
    EXPECT_GT(last, 1.05);
    expect_flat_energy_balance(0.02);
    for (int j = 1; fs::remove(folder_ / ("quentar_state_sph" + std::to_string(j) + ".bin")); ++j) continue;
  }
}

// Enough particles for the thread team (a wider, finer and lower column of
// 5120 particles): one, two, four and eight threads write the same energy
// rows and state file over the first 0.002 s (13 steps, each phase of
// every step on the team).
TEST_F(SphStepDecks, ThreadCountsGiveIdenticalResults) {
  const std::string text = edited(deck_text("dam_break.k"), {{"0.0, 0.0, 0.0, 0.2, 0.04, 0.4", "0.0, 0.0, 0.0, 0.2, 0.08, 0.32"},
                                                            {"1, 1, 0.02, 0.0, 0.0, 0.1, 0.0", "1, 1, 0.01, 0.0, 0.0, 0.1, 0.0"},
                                                            {"0.0, 0.0, 0.0, 1.0, 0.04, 0.0", "0.0, 0.0, 0.0, 1.0, 0.08, 0.0"},
                                                            {"0.1, 0.001, 0.0101", "0.1, 0.0002, 0.0"},
                                                            {"*TIME\n0.31", "*TIME\n0.002"}});
  std::string energy[4], particles[4];
  const int threads[4] = {1, 2, 4, 8};
  for (int k = 0; k < 4; ++k) {
    const RunResult r = run_text(text, quentar_test::with_threads(threads[k]));
    ASSERT_EQ(r.status, 0) << r.output;
    const StateFile s = state(1);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, 5120);
    energy[k] = file("energy.out");
    particles[k] = file("quentar_state_sph1.bin");
    fs::remove(folder_ / "quentar_state_sph1.bin");
  }
  EXPECT_GT(energy[0].size(), 1000u);
  for (int k = 1; k < 4; ++k) {
    SCOPED_TRACE(threads[k]);
    EXPECT_EQ(energy[k], energy[0]);
    EXPECT_EQ(particles[k], particles[0]);
  }
}

// The run continued from its first dump ends with the uninterrupted run's
// particles (state files byte for byte) and energy rows.
TEST_F(SphStepDecks, RestartInTheMiddleEqualsTheWholeRun) {
  const std::string text =
      edited(deck_text("dam_break.k"), {{"0.1, 0.001, 0.0101", "0.1, 0.001, 0.02"}, {"*TIME\n0.31", "*TIME\n0.06"}});
  RunResult r = run_text(text);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string energy = file("energy.out");
  std::vector<std::string> states;
  for (int k = 1; fs::exists(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin")); ++k) {
    states.push_back(file("quentar_state_sph" + std::to_string(k) + ".bin"));
    if (k > 1) fs::remove(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin"));
  }
  ASSERT_GE(states.size(), 3u);
  // Continue from the first dump, with the energy rows written up to it.
  std::vector<std::string> lines;
  {
    std::ifstream in(folder_ / "energy.out");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  for (std::size_t k = 2; k <= states.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(file("quentar_state_sph" + std::to_string(k) + ".bin"), states[k - 1]);
  }
  // The continued run's last rows are the whole run's last rows.
  const auto tail = [](const std::string& text) {
    const std::size_t at = text.rfind('\n', text.size() - 2);
    return text.substr(at + 1);
  };
  EXPECT_EQ(tail(file("energy.out")), tail(energy));
}

// Eight particles in a box smaller than one neighbour cell run on, with
// their mass and a flat energy balance.
TEST_F(SphStepDecks, ModelInsideOneCellRuns) {
  const RunResult r = run_text(edited(deck_text("box_fluid.k"), {{"1, 1, 0.1\n", "1, 1, 0.5\n"},
                                                                 {"*END", "*OUTPUT\n0.001, 0.0001\n*TIME\n0.002\n*END"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("Termination at time"), std::string::npos) << r.output;
  const StateFile s = state(1);
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.count, 8);
  EXPECT_EQ(s.total_mass(), 8 * 125.0);
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_FALSE(energy.rows.empty());
  const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
  const auto kinetic = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
  for (const auto& row : energy.rows) EXPECT_LE(std::fabs(row[balance]), 1e-6 + 0.01 * std::fabs(row[kinetic]));
}

// A jet from an emitter fills a tank: the reservoir is released layer by
// layer at the emitter's speed, the first layer before the first step, so
// the jet part's mass in part.out is a whole number of layers that grows
// one layer every spacing / speed up to the whole reservoir; the jet leaves
// along the emitting direction with the emitter's speed (its momentum is
// mass times speed until it reaches the pool), and the energy balance
// stays flat with the released particles' kinetic energy booked as work.
// The pool is half as deep (24 x 4 x 2 particles) and the run ends at 0.25
// s, once the whole reservoir has left and before the jet meets the pool.
TEST_F(SphStepDecks, EmitterReleasesItsReservoirLayerByLayer) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> edits;
    double sense;
  } cases[] = {
      {"side 1 along +x", {}, 1.0},
      {"side 4 along -x", {{"0.0, 0.0, 0.4, 0.2, 0.1, 0.5", "0.4, 0.0, 0.4, 0.6, 0.1, 0.5"}, {"1, 1, 1.0", "1, 4, 1.0"}},
       -1.0},
  };
  const double layer = 16 * 1000.0 * 0.025 * 0.025 * 0.025, speed = 1.0, dx = 0.025;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> edits = {
        {"0.0, 0.0, 0.0, 0.6, 0.1, 0.1\n", "0.0, 0.0, 0.0, 0.6, 0.1, 0.05\n"}, {"*TIME\n0.5", "*TIME\n0.25"}};
    edits.insert(edits.end(), c.edits.begin(), c.edits.end());
    const RunResult r = run_text(edited(deck_text("jet_tank.k"), edits));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Emitter activated"), std::string::npos) << r.output;
    const auto parts = quentar_test::read_history(folder_ / "part.out");
    const auto time = static_cast<std::size_t>(parts.column("Time"));
    const auto mass = static_cast<std::size_t>(parts.column("Physical mass"));
    const auto momentum = static_cast<std::size_t>(parts.column("Momentum in X-direction"));
    const auto jet = parts.rows_of("Part id", 1);
    ASSERT_GT(jet.size(), 20u);
    EXPECT_EQ(jet.front()[mass], layer) << "the first layer leaves before the first step";
    double last = 0.0;
    for (const auto& row : jet) {
      const double t = row[time], layers = row[mass] / layer;
      SCOPED_TRACE(t);
      EXPECT_EQ(layers, std::round(layers));
      EXPECT_GE(row[mass], last);
      last = row[mass];
      EXPECT_NEAR(layers, std::min(8.0, std::floor(t * speed / dx + 1e-9) + 1.0), 1.0);
      if (t <= 0.2) EXPECT_NEAR(row[momentum], c.sense * speed * row[mass], 0.01 * row[mass]);
    }
    EXPECT_EQ(jet.back()[mass], 8 * layer);
    const auto pool = parts.rows_of("Part id", 2);
    ASSERT_FALSE(pool.empty());
    EXPECT_EQ(pool.back()[mass], 24 * 4 * 2 * 1000.0 * 0.025 * 0.025 * 0.025);
    // Every particle ends in the tank.
    const StateFile s = state(1);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, 128 + 192);
    for (int i = 0; i < s.count; ++i) {
      EXPECT_GE(s.x(i), 0.0f);
      EXPECT_LE(s.x(i), 0.6f);
      EXPECT_GE(s.z(i), 0.0f);
    }
    expect_flat_energy_balance(0.03);
  }
}

// A finer jet over a pool of 5376 particles (enough for the thread team)
// writes the same rows and particles on one and four threads over its
// first 0.003 s (28 steps, the second layer released among them); the
// coarse jet over the pool half as deep, continued from the dump at 0.025
// s in the middle of the emission, ends at 0.075 s as the uninterrupted
// run.
TEST_F(SphStepDecks, EmitterRunsAreIdenticalForThreadsAndRestart) {
  const std::string fine = edited(deck_text("jet_tank.k"), {{"0.0, 0.0, 0.0, 0.6, 0.1, 0.1", "0.0, 0.0, 0.0, 0.6, 0.1, 0.175"},
                                                            {"1, 1, 0.025", "1, 1, 0.0125"},
                                                            {"2, 2, 0.025", "2, 2, 0.0125"},
                                                            {"1, 1, 1.0", "1, 1, 5.0"},
                                                            {"0.1, 0.01", "0.1, 0.001"},
                                                            {"*TIME\n0.5", "*TIME\n0.003"}});
  std::string rows[2], particles[2];
  const int threads[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    const RunResult r = run_text(fine, quentar_test::with_threads(threads[k]));
    ASSERT_EQ(r.status, 0) << r.output;
    const StateFile s = state(1);
    ASSERT_TRUE(s.ok);
    ASSERT_GT(s.count, 5376 + 64);
    rows[k] = file("energy.out") + file("part.out");
    particles[k] = file("quentar_state_sph1.bin");
    fs::remove(folder_ / "quentar_state_sph1.bin");
  }
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(particles[1], particles[0]);

  const std::string coarse = edited(deck_text("jet_tank.k"), {{"0.0, 0.0, 0.0, 0.6, 0.1, 0.1\n", "0.0, 0.0, 0.0, 0.6, 0.1, 0.05\n"},
                                                              {"0.1, 0.01", "0.1, 0.01, 0.025"},
                                                              {"*TIME\n0.5", "*TIME\n0.075"}});
  RunResult r = run_text(coarse);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string energy = file("energy.out"), parts = file("part.out");
  int last = 1;
  while (fs::exists(folder_ / ("quentar_state_sph" + std::to_string(last + 1) + ".bin"))) ++last;
  ASSERT_GE(last, 3);
  const std::string final_state = file("quentar_state_sph" + std::to_string(last) + ".bin");
  fs::remove(folder_ / ("quentar_state_sph" + std::to_string(last) + ".bin"));
  r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(file("quentar_state_sph" + std::to_string(last) + ".bin"), final_state);
  const auto tail = [](const std::string& text) { return text.substr(text.rfind('\n', text.size() - 2) + 1); };
  EXPECT_EQ(tail(file("energy.out")), tail(energy));
  EXPECT_EQ(tail(file("part.out")), tail(parts));
}

// A dump interval that does not divide the end time: the run still ends
// with a state file of its last step, the same particles byte for byte as
// the only state file of the run whose dump interval is beyond its end.
TEST_F(SphStepDecks, LastStepWritesAStateFileWhateverTheDumpInterval) {
  const std::string base = edited(deck_text("dam_break.k"), {{"*TIME\n0.31", "*TIME\n0.035"}});
  RunResult r = run_text(base);
  ASSERT_EQ(r.status, 0) << r.output;
  // Dumps at 0.0101, 0.0202 and 0.0303, and the end at 0.035.
  ASSERT_TRUE(fs::exists(folder_ / "quentar_state_sph4.bin"));
  EXPECT_FALSE(fs::exists(folder_ / "quentar_state_sph5.bin"));
  const std::string last = file("quentar_state_sph4.bin");
  for (int k = 1; k <= 4; ++k) fs::remove(folder_ / ("quentar_state_sph" + std::to_string(k) + ".bin"));
  r = run_text(edited(base, {{"0.1, 0.001, 0.0101", "0.1, 0.001, 1.0"}}));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(fs::exists(folder_ / "quentar_state_sph2.bin"));
  EXPECT_EQ(file("quentar_state_sph1.bin"), last);
  const StateFile s = state(1);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(s.count, 400);
}

// A part switched off at the start, on at 0.02 s and off again in flight at
// 0.08 s: its mass is in part.out only inside the window, it falls under
// gravity meanwhile, and the energy its particles take along when they
// leave or join the fluid is booked as work, so the balance stays flat; one
// and four threads write the same rows.
TEST_F(SphStepDecks, ActivationWindowKeepsTheEnergyBalanced) {
  std::string energy[2];
  const int threads[2] = {1, 4};
  for (int k = 0; k < 2; ++k) {
    const RunResult r = run_text(deck_text("activation_window.k"), quentar_test::with_threads(threads[k]));
    ASSERT_EQ(r.status, 0) << r.output;
    energy[k] = file("energy.out");
    if (k == 1) break;
    EXPECT_NE(r.output.find("Deactivating SPH part 0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Activating SPH part 0"), std::string::npos) << r.output;
    const auto parts = quentar_test::read_history(folder_ / "part.out");
    const auto time = static_cast<std::size_t>(parts.column("Time"));
    const auto mass = static_cast<std::size_t>(parts.column("Physical mass"));
    const auto momentum = static_cast<std::size_t>(parts.column("Momentum in Z-direction"));
    const double block = 64 * 1000.0 * 0.025 * 0.025 * 0.025;
    const auto rows = parts.rows_of("Part id", 1);
    ASSERT_GT(rows.size(), 40u);
    for (const auto& row : rows) {
      const double t = row[time];
      SCOPED_TRACE(t);
      if (t == 0.0) {
        EXPECT_NEAR(row[mass], block, 1e-6) << "the block is thrown before its first step";
      } else if (t < 0.019 || t > 0.081) {
        EXPECT_EQ(row[mass], 0.0);
      } else if (t > 0.021 && t < 0.079) {
        EXPECT_NEAR(row[mass], block, 1e-6);
        // In free fall from -1 m/s: the block is still far above the pool.
        EXPECT_NEAR(row[momentum], -block * (1.0 + 9.81 * (t - 0.02)), 0.03 * block);
      }
    }
    // The work swings by the kinetic energy the block takes along (0.625 J
    // at the start, some 1.4 J at 0.08 s), far beyond the tolerance.
    const double largest = expect_flat_energy_balance(0.01, true);
    EXPECT_GT(largest, 0.5);
  }
  EXPECT_EQ(energy[1], energy[0]);
}

}  // namespace

namespace {

class SphRunaway : public quentar_test::RunFolder {};

// Particles thrown at a speed whose square overflows have no stable step:
// the run stops after that step with its results and status 1, never
// crawling on at a vanishing step.
TEST_F(SphRunaway, ParticlesWithoutAStableStepStopTheRun) {
  std::ifstream in(quentar_test::deck_path("sph", "box_fluid.k"));
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.replace(text.find("*END"), 4,
               "*INITIAL_VELOCITY\n6, 1, 3.0e38, 0.0, 0.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0\n"
               "*TIME\n0.001\n*END");
  std::ofstream(folder_ / "deck.k") << text;
  const RunResult r = quentar_test::run_quentar("i=deck.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("the SPH particles' stable time step is not a positive finite value"), std::string::npos)
      << r.output;
  EXPECT_TRUE(fs::exists(folder_ / "energy.out"));
}

}  // namespace

namespace {

// Still water in the default formulation holds for 20 s (still_tank_default_20s.k,
// 32 particles, each by two walls): a model of fluids alone takes the fluid
// smoothing length, 1.3 spacings (1.6 would let the particles drift into
// pairs and onto the walls within 6 s, the fastest at 6e-2 m/s). In every
// state file the fastest particle stays below 1e-3 sqrt(g H); at the end the
// bottom layer carries rho g d within 1 %, the elastic energy of the
// particles' pressures is that of the compressed column within 10 %, and
// the energy balance stays flat.
TEST_F(SphStepDecks, StillTankHoldsTwentySecondsInTheDefaultFormulation) {
  const RunResult r = run_text(deck_text("still_tank_default_20s.k"));
  ASSERT_EQ(r.status, 0) << r.output;
  std::ifstream info(folder_ / "quentar.info");
  const std::string report((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
  EXPECT_NE(report.find("maximum smoothing length     0.0325"), std::string::npos);
  const double dx = 0.025, depth = 0.2, rho_g = 1000.0 * 9.81, bulk = 490500.0, area = 0.05 * 0.05;
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const StateFile s = state(k);
    ASSERT_TRUE(s.ok);
    ASSERT_EQ(s.count, 32);
    EXPECT_LT(fastest_speed(s), 1e-3 * std::sqrt(9.81 * depth));
    if (k < 10) continue;
    int bottom = 0;
    EXPECT_NEAR(bottom_pressure_ratio(s, dx, bottom), 1.0, 0.01);
    ASSERT_EQ(bottom, 4);
  }
  // The elastic energy of the particles' pressures, sum m p^2 / (2 K rho),
  // is that of the compressed column, and so is the internal energy the run
  // reports from the first second on (the density smoothing and the drift
  // of the slowest particles once let it sink by twice its size in 20 s).
  const double column = rho_g * rho_g * area * depth * depth * depth / (6.0 * bulk);
  const StateFile last = state(10);
  double elastic = 0.0;
  for (int i = 0; i < last.count; ++i) {
    const double p = last.value[9][i];
    elastic += last.mass(i) * p * p / (2.0 * bulk * last.value[8][i]);
  }
  EXPECT_NEAR(elastic / column, 1.0, 0.1);
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_FALSE(energy.rows.empty());
  EXPECT_NEAR(energy.rows.back()[0], 20.0, 0.01);
  for (const auto& row : energy.rows) {
    if (row[0] < 1.0) continue;
    SCOPED_TRACE(row[0]);
    ASSERT_NEAR(row[1] / column, 1.0, 0.1);
  }
  expect_flat_energy_balance(0.01);
}

}  // namespace

namespace {

// Still water of a stiff fluid (K = 2e6 Pa) in a column 0.8 m deep,
// particles 0.04 m apart: the steps change the densities of still water by
// less than their last single-precision digit, and a density that drops
// those changes lets the column sink without end (in 20 s by a sixth of a
// millimetre, its internal energy up by a third). A column that is not a
// whole number of spacings deep (0.5 m, 0.52 m) is filled with a lattice
// stretched along z, whose smoothing length follows the longest spacing:
// pair forces formed for a cubic lattice then rest the column at a density
// slope off the hydrostatic one, against which the wall images and the
// density smoothing lift it without end (in 20 s by 38 um, a third of its
// internal energy gone). `wide` widens the tank of still_tank_stiff.k from
// 0.08 m to 0.24 m, `depth`, `spacing` and `bulk` replace its 0.8 m,
// 0.04 m and 2e6 Pa, `time` its end time.
struct StiffTankCase {
  const char* name;
  const char* formulation;
  bool wide;
  const char* time;
  double share;  // of the compressed column's energy the internal energy keeps to
  const char* depth = "0.8";
  const char* spacing = "0.04";
  const char* bulk = "2.0e6";
};

void PrintTo(const StiffTankCase& c, std::ostream* os) { *os << c.name; }

class StiffStillTank : public SphStepDecks, public testing::WithParamInterface<StiffTankCase> {};

// Cells of the set-up's box lattice along a length: whole spacings, rounded
// down to even.
int lattice_cells(double length, double spacing) {
  return 2 * (static_cast<int>(length / spacing + static_cast<double>(0.01f)) / 2);
}

// The bottom layer carries rho g d within 1 %, the water is at rest, the
// internal energy is that of the compressed column, (rho g)^2 A H^3 / (6 K),
// within `share` at every row from the first second on, the centre of mass
// moves by less than 2 % (in 5 s; 5 % in 20 s) of the column's settling
// under its weight, rho g H^2 / (6 K), from the state at 1 s to the last,
// and the energy balance is flat; in the Classic and the default
// formulation.
TEST_P(StiffStillTank, StaysAtRestWithTheEnergyOfTheCompressedColumn) {
  const StiffTankCase& c = GetParam();
  const std::string width = c.wide ? "0.24" : "0.08";
  std::vector<std::pair<std::string, std::string>> edits = {
      {"0, 0, 0.0, 0.0, 0.0, 0.0, 0\n", std::string("0, 0, 0.0, 0.0, 0.0, 0.0, ") + c.formulation + "\n"},
      {"*TIME\n5.0", std::string("*TIME\n") + c.time},
      {"1, 1000, 2.0e6, 0, 0, 0, 0", std::string("1, 1000, ") + c.bulk + ", 0, 0, 0, 0"},
      {"1, 1, 0.04\n", std::string("1, 1, ") + c.spacing + "\n"},
      {"0.0, 0.0, 0.0, 0.08, 0.08, 0.8", "0.0, 0.0, 0.0, " + width + ", 0.08, " + c.depth},
      {"0.0, 0.0, 0.0, 0.08, 0.08, 0.0", "0.0, 0.0, 0.0, " + width + ", 0.08, 0.0"}};
  if (c.wide) edits.push_back({"*OUTPUT\n0.05, 0.01, 1.0", "*OUTPUT\n0.5, 0.01, 1.0"});
  const RunResult r = run_text(edited(deck_text("still_tank_stiff.k"), edits));
  ASSERT_EQ(r.status, 0) << r.output;
  const double depth = std::stod(c.depth), spacing = std::stod(c.spacing), bulk = std::stod(c.bulk);
  const double area = (c.wide ? 0.24 : 0.08) * 0.08;
  const int layers = lattice_cells(depth, spacing);
  const int count = lattice_cells(c.wide ? 0.24 : 0.08, spacing) * lattice_cells(0.08, spacing) * layers;
  const int states = static_cast<int>(std::stod(c.time) + 0.5);
  const StateFile first = state(1), last = state(states);
  ASSERT_TRUE(first.ok);
  ASSERT_TRUE(last.ok);
  ASSERT_EQ(last.count, count);
  int bottom = 0;
  EXPECT_NEAR(bottom_pressure_ratio(last, depth / layers, bottom), 1.0, 0.01);
  EXPECT_EQ(bottom, count / layers);
  EXPECT_LT(fastest_speed(last), 1e-3 * std::sqrt(9.81 * depth));
  const double rho_g = 1000.0 * 9.81;
  const auto centre = [](const StateFile& s) {
    double mz = 0.0, m = 0.0;
    for (int i = 0; i < s.count; ++i) {
      mz += static_cast<double>(s.mass(i)) * s.z(i);
      m += s.mass(i);
    }
    return mz / m;
  };
  const double settling = rho_g * depth * depth / (6.0 * bulk);
  EXPECT_LT(std::fabs(centre(last) - centre(first)), (std::stod(c.time) > 10.0 ? 0.05 : 0.02) * settling);
  const double column = rho_g * rho_g * area * depth * depth * depth / (6.0 * bulk);
  const auto energy = quentar_test::read_history(folder_ / "energy.out");
  ASSERT_FALSE(energy.rows.empty());
  EXPECT_NEAR(energy.rows.back()[0], std::stod(c.time), 0.01);
  const auto internal = static_cast<std::size_t>(energy.column("Internal - elastic energy"));
  for (const auto& row : energy.rows) {
    if (row[0] < 1.0) continue;
    SCOPED_TRACE(row[0]);
    ASSERT_NEAR(row[internal] / column, 1.0, c.share);
  }
  expect_flat_energy_balance(0.01);
}

// The 20 s runs of the wide tank are in the long set.
INSTANTIATE_TEST_SUITE_P(
    Tanks, StiffStillTank,
    testing::Values(StiffTankCase{"FiveSecondsDefault", "0", false, "5.0", 0.02},
                    StiffTankCase{"FiveSecondsClassic", "1", false, "5.0", 0.02},
                    StiffTankCase{"FiveSecondsHalfMetre", "0", false, "5.0", 0.03, "0.5"},
                    StiffTankCase{"FiveSecondsFiftyTwoCentimetres", "0", false, "5.0", 0.03, "0.52"},
                    StiffTankCase{"FiveSecondsHalfMetreSofter", "0", false, "5.0", 0.03, "0.5", "0.04", "4.9e5"},
                    StiffTankCase{"TwentySecondsDefault", "0", true, "20.0", 0.03},
                    StiffTankCase{"TwentySecondsClassic", "1", true, "20.0", 0.03},
                    StiffTankCase{"TwentySecondsHalfMetre", "0", true, "20.0", 0.05, "0.5"},
                    StiffTankCase{"TwentySecondsFiftyTwoCentimetres", "0", true, "20.0", 0.05, "0.52"},
                    StiffTankCase{"TwentySecondsHalfMetreSofter", "0", true, "20.0", 0.05, "0.5", "0.04", "4.9e5"}),
    [](const testing::TestParamInfo<StiffTankCase>& info) { return std::string(info.param.name); });

}  // namespace
