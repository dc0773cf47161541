// Embedded rebar through the executable: a reinforced tie carries both
// stiffnesses, bonded bars slide at their bond strength, bars harden, fail
// and bend by their material, *COMPONENT_REBAR builds its cage,
// *INITIAL_STATE_REBAR starts bars from a state, and every run keeps its
// energy balance, its thread-count independence and its restart rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

constexpr double kSteelModulus = 200e9;
constexpr double kAreaFactor = 0.785398;  // area per squared diameter

class RebarDeck : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck, const std::string& launcher = "") {
    run_to_end("i='" + quentar_test::deck_path("rebar", deck) + "'", launcher);
  }
  History history(const std::string& name) const {
    History h = read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }
  static const std::vector<double>& last(const std::vector<std::vector<double>>& rows) { return rows.back(); }
  void expect_tie(const std::string& deck);
};

// The tie decks: bar force E_s A eps, reaction (E_c A_c + E_s A_s) eps,
// elastic energy 0.5 E_s A eps^2 L, no plastic or slip energy, bar mass.
void RebarDeck::expect_tie(const std::string& deck) {
  run(deck);
  // Strain 1e-4 of the 0.4 m tie; bar d = 20 mm, block 0.1 x 0.1 m, E_c = 30 GPa.
  const double eps = 1e-4, area = kAreaFactor * 0.02 * 0.02;
  const History sensor = history("sensor_rebar.out");
  const auto bar = sensor.rows_of("Sensor id", 1);
  ASSERT_GT(bar.size(), 30u);
  EXPECT_NEAR(last(bar)[sensor.column("Axial stress")], kSteelModulus * eps, 0.005 * kSteelModulus * eps);
  EXPECT_NEAR(last(bar)[sensor.column("Axial force")], kSteelModulus * area * eps, 0.005 * kSteelModulus * area * eps);
  EXPECT_EQ(last(bar)[sensor.column("Tangential slip")], 0.0);
  EXPECT_EQ(last(bar)[sensor.column("Plastic strain")], 0.0);

  const History prescribed = history("prescribed.out");
  const double expected = (30e9 * 0.01 + kSteelModulus * area) * eps;
  const auto pulled = prescribed.rows_of("Prescribed motion id", 2);
  EXPECT_NEAR(last(pulled)[prescribed.column("Reaction force in X-direction")], expected, 0.03 * expected);

  const History rebar = history("rebar.out");
  const auto part = rebar.rows_of("Rebar id", 2);
  const double elastic = 0.5 * kSteelModulus * area * eps * eps * 0.4;
  EXPECT_NEAR(last(part)[rebar.column("Elastic energy")], elastic, 0.01 * elastic);
  EXPECT_EQ(last(part)[rebar.column("Plastic energy")], 0.0);
  EXPECT_EQ(last(part)[rebar.column("Interface slip energy")], 0.0);
  // Four bars of A rho L, 0.1 m each.
  EXPECT_NEAR(last(part)[rebar.column("Mass")], area * 7850.0 * 0.4, 1e-6);
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

TEST_F(RebarDeck, ReinforcedTieCarriesBothStiffnesses) {
  expect_tie("reinforced_tie.k");
  const std::string rule = "#------------------------------------------|--------|\n";
  const std::string table = rule + "#                  title                   |   id   |\n" + rule + "#%bar (2)" +
                            std::string(33, ' ') + "         2\n#\n#. Time";
  const std::string out = file("rebar.out");
  EXPECT_EQ(out.compare(0, table.size(), table), 0) << out.substr(0, 300);
}

// Bar nodes on faces and edges of tetrahedra are embedded as well.
TEST_F(RebarDeck, ReinforcedTieOfTetrahedraCarriesBothStiffnesses) { expect_tie("reinforced_tie_tetrahedra.k"); }

TEST_F(RebarDeck, RestartAndThreadCountsKeepTheRows) {
  std::string first_rebar, first_sensor, first_energy;
  for (const int threads : {1, 4}) {
    run("reinforced_tie.k", quentar_test::with_threads(threads));
    if (first_rebar.empty()) {
      first_rebar = file("rebar.out");
      first_sensor = file("sensor_rebar.out");
      first_energy = file("energy.out");
      continue;
    }
    EXPECT_TRUE(file("rebar.out") == first_rebar) << threads << " threads: rebar.out differs";
    EXPECT_TRUE(file("sensor_rebar.out") == first_sensor) << threads << " threads: sensor_rebar.out differs";
    EXPECT_TRUE(file("energy.out") == first_energy) << threads << " threads: energy.out differs";
  }
  // The dump of 4 ms continues to the end with the rows of the whole run.
  const quentar_test::RunResult r = quentar_test::run_quentar("d=quentar_database1.bin", folder_);
  ASSERT_EQ(r.status, 0) << r.output;
  quentar_test::expect_continued_rows(first_rebar, file("rebar.out"));
  quentar_test::expect_continued_rows(first_sensor, file("sensor_rebar.out"));
  quentar_test::expect_continued_rows(first_energy, file("energy.out"));
}

TEST_F(RebarDeck, BondedBarSlidesAtItsBondStrength) {
  run("bond_pull_out.k");
  // Bond areas 1.57075 d L of the half bars at the three embedded nodes:
  // 0.05, 0.1 and 0.05 + 0.15 m of bar, d = 10 mm, bond strength 1 MPa.
  const double plateau = 1e6 * 1.57075 * 0.01 * (0.05 + 0.1 + 0.2);
  const History prescribed = history("prescribed.out");
  const int fx = prescribed.column("Reaction force in X-direction");
  const auto pulled = prescribed.rows_of("Prescribed motion id", 2);
  std::vector<double> late;
  for (const auto& row : pulled)
    if (row[0] >= 3e-3) late.push_back(row[fx]);
  ASSERT_GT(late.size(), 50u);
  const double mean = std::accumulate(late.begin(), late.end(), 0.0) / static_cast<double>(late.size());
  EXPECT_NEAR(mean, plateau, 0.05 * plateau);

  const History sensor = history("sensor_rebar.out");
  const auto entry = sensor.rows_of("Sensor id", 1);
  const double slip = last(entry)[sensor.column("Tangential slip")];
  EXPECT_GT(slip, 5e-4);
  EXPECT_NEAR(last(entry)[sensor.column("Shear stress")], 1e6, 1.0);
  const History rebar = history("rebar.out");
  const double ws = last(rebar.rows_of("Rebar id", 2))[rebar.column("Interface slip energy")];
  EXPECT_NEAR(ws, plateau * slip, 0.1 * plateau * slip);
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

TEST_F(RebarDeck, BarsYieldOnTheirCurveAndFailAtTheirWork) {
  run("bar_yield_failure.k");
  const History sensor = history("sensor_rebar.out");
  const int sig = sensor.column("Axial stress"), epsp = sensor.column("Plastic strain");
  const int rate = sensor.column("Plastic strain rate"), dmg = sensor.column("Damage");
  // Bar 1: on the curve 500 MPa + 100 MPa eps_p once plastic.
  for (const auto& row : sensor.rows_of("Sensor id", 1))
    if (row[epsp] > 1e-3) EXPECT_NEAR(row[sig], 500e6 + 100e6 * row[epsp], 1e-4 * 500e6) << row[0];
  // Bar 3: the curve times (1 + rate / 1)^0.05.
  for (const auto& row : sensor.rows_of("Sensor id", 3))
    if (row[epsp] > 5e-3) {
      const double expected = (500e6 + 100e6 * row[epsp]) * std::pow(1.0 + row[rate], 0.05);
      EXPECT_NEAR(row[sig], expected, 2e-3 * expected) << row[0];
    }
  // Bar 2 fails when the plastic work per volume, about 500 MPa eps_p,
  // reaches 5 MJ/m^3: its stress is 0 from then on.
  bool failed = false;
  for (const auto& row : sensor.rows_of("Sensor id", 2)) {
    if (row[dmg] >= 1.0) {
      failed = true;
      EXPECT_EQ(row[sig], 0.0) << row[0];
      EXPECT_NEAR(row[epsp], 0.01, 5e-4) << row[0];
    }
  }
  EXPECT_TRUE(failed);
  const History rebar = history("rebar.out");
  const auto failed_part = rebar.rows_of("Rebar id", 2);
  EXPECT_EQ(last(failed_part)[rebar.column("Mass")], 0.0);
  EXPECT_EQ(last(failed_part)[rebar.column("Elastic energy")], 0.0);
  EXPECT_GT(last(failed_part)[rebar.column("Plastic energy")], 0.0);
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

TEST_F(RebarDeck, BarCornersResistBendingUntilYield) {
  run("bent_bar.k");
  // d = 10 mm: M = E pi/64 d^4 kappa, kappa = 2 theta / (La + Lb) with the
  // turn theta = dx / Lb; the leg end feels M / Lb, at most M_y / Lb with
  // kappa_y = 2 sigma_y / (E d).
  const double ei = kSteelModulus * 0.04908738521234052 * 1e-8;
  const double yield_force = ei * (2.0 * 500e6 / (kSteelModulus * 0.01)) / 0.1;
  const History prescribed = history("prescribed.out");
  const int fx = prescribed.column("Reaction force in X-direction");
  const int dx = prescribed.column("Resultant displacement");
  for (const auto& row : prescribed.rows_of("Prescribed motion id", 2)) {
    const double elastic = ei * 2.0 * (row[dx] / 0.1) / 0.2 / 0.1;
    EXPECT_NEAR(std::fabs(row[fx]), std::min(elastic, yield_force), 0.02 * yield_force) << row[0];
  }
  // Three bending bars at the junction: no link, no resistance.
  for (const auto& row : prescribed.rows_of("Prescribed motion id", 3)) EXPECT_LT(std::fabs(row[fx]), 1.0) << row[0];
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

TEST_F(RebarDeck, ComponentRebarBuildsItsCage) {
  run("component_cage.k");
  const std::string info = file("quentar.info");
  EXPECT_NE(info.find("[ COMPONENT REBAR ]\n"
                      "\n"
                      "  TITLE                       flat cage\n"
                      "  Component ID                7\n"
                      "  Part ID                     2\n"
                      "  Coordinate system ID        0\n"
                      "  N1                          2\n"
                      "  N2                          1\n"
                      "  N3                          0\n"
                      "  x1                          0.02\n"
                      "  y1                          0.02\n"
                      "  z1                          0.05\n"
                      "  x2                          0.18\n"
                      "  y2                          0.08\n"
                      "  z2                          0.05\n"
                      "  h                           0.05\n"
                      "\n"),
            std::string::npos)
      << info;
  // The 14 bars of the cage count among the model's elements.
  EXPECT_NE(info.find("  Rebar elements              14\n"), std::string::npos) << info;
  // 4 intervals of 0.08 m along x and 3 of 0.06 m along y: 0.5 m of bar.
  const History rebar = history("rebar.out");
  const double mass = kAreaFactor * 0.008 * 0.008 * 7850.0 * 0.5;
  EXPECT_NEAR(last(rebar.rows_of("Rebar id", 2))[rebar.column("Mass")], mass, 1e-4 * mass);
  // Node 25, the last cage node, sits at the middle of the last line along y.
  const History node = history("node.out");
  const auto rows = node.rows_of("Node id", 25);
  ASSERT_FALSE(rows.empty());
  EXPECT_NEAR(rows.front()[node.column("X-coordinate")], 0.18, 1e-9);
  EXPECT_NEAR(rows.front()[node.column("Y-coordinate")], 0.05, 1e-9);
  // Embedded in the pulled block: bars along x carry E eps, along y nothing.
  const History sensor = history("sensor_rebar.out");
  const int sig = sensor.column("Axial stress");
  EXPECT_NEAR(last(sensor.rows_of("Sensor id", 1))[sig], kSteelModulus * 7.5e-5, 0.01 * kSteelModulus * 7.5e-5);
  EXPECT_LT(std::fabs(last(sensor.rows_of("Sensor id", 2))[sig]), 1e-3 * kSteelModulus * 7.5e-5);
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

// A cage or a line of "*ELEMENT_REBAR" bars partly outside its block runs
// on with a warning that names the command and counts the nodes no solid
// holds; bars wholly inside get none.
TEST_F(RebarDeck, BarsPartlyOutsideEverySolidAreWarnedAbout) {
  const std::string corners = "0.02, 0.02, 0.05, 0.18, 0.08, 0.05, 0.05";
  // A bar line of part 2 along x at y = z = 0.05, put in front of the
  // block's part; its last node at x = 0.3 lies outside the block.
  const std::string line = "*NODE\n101, 0.02, 0.05, 0.05\n102, 0.1, 0.05, 0.05\n103, 0.3, 0.05, 0.05\n"
                           "*ELEMENT_REBAR\n51, 2, 101, 102\n52, 2, 102, 103\n";
  std::string inside = line;
  inside.replace(inside.find("0.3, 0.05"), 3, "0.18");
  struct Case {
    const char* corners;
    std::string bars;       // "*ELEMENT_REBAR" lines added to the deck
    const char* command;    // of the warning, empty: none
    const char* location;   // file and line in quentar.err
    const char* warning;
  };
  const Case cases[] = {
      {"0.10, 0.02, 0.05, 0.30, 0.08, 0.05, 0.05", "", "COMPONENT_REBAR", "cage.k#27#",
       "Component 7: 5 of 13 cage nodes lie outside every solid element"},
      {"0.02, 0.05, 0.05, 0.18, 0.14, 0.05, 0.05", "", "COMPONENT_REBAR", "cage.k#27#",
       "Component 7: 5 of 13 cage nodes lie outside every solid element"},
      {"0.02, 0.02, 0.05, 0.18, 0.08, 0.05, 0.05", "", "", "", ""},
      {"0.02, 0.02, 0.05, 0.18, 0.08, 0.05, 0.05", line, "ELEMENT_REBAR", "cage.k#37#",
       "1 of 3 bar nodes lie outside every solid element and are not embedded, the first of bar 52"},
      {"0.02, 0.02, 0.05, 0.18, 0.08, 0.05, 0.05", inside, "", "", ""},
  };
  std::ifstream in(quentar_test::deck_path("rebar", "component_cage.k"));
  std::stringstream base;
  base << in.rdbuf();
  const std::string part = "*PART\n\"concrete\"";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.corners) + c.bars);
    std::string text = base.str();
    ASSERT_NE(text.find(corners), std::string::npos);
    text.replace(text.find(corners), corners.size(), c.corners);
    ASSERT_NE(text.find(part), std::string::npos);
    text.insert(text.find(part), c.bars);
    // The cage nodes are numbered after the largest node ID: the history
    // node of the deck is then the bar line's end.
    if (!c.bars.empty()) text.replace(text.find("*OUTPUT_NODE\n0, 25\n"), 18, "*OUTPUT_NODE\n0, 103\n");
    std::ofstream(folder_ / "cage.k") << text;
    std::filesystem::remove(folder_ / "quentar.err");
    run_to_end("i=cage.k");
    const std::string errors = file("quentar.err");
    if (c.command[0] == '\0') {
      EXPECT_EQ(errors.find("#W#COMPONENT_REBAR#"), std::string::npos) << errors;
      EXPECT_EQ(errors.find("#W#ELEMENT_REBAR#"), std::string::npos) << errors;
    } else {
      EXPECT_NE(errors.find(std::string("#W#") + c.command + "#" + c.location + c.warning), std::string::npos)
          << errors;
      EXPECT_NE(file("quentar.info").find(std::string(" ") + c.warning), std::string::npos);
    }
    quentar_test::expect_energy_balance_within_work(folder_, 0.01);
  }
}

// A reinforced block thrown at 1 m/s (the initial velocity given to the
// block's part only): the embedded bars move with it from the start, so the
// kinetic energy of energy.out is that of the block and the bars, 1/2 (m_block
// + m_bars) v^2, from the row at time 0 on and the total stays, for a cage
// and for "*ELEMENT_REBAR" bars.
TEST_F(RebarDeck, ThrownReinforcedBlockCarriesItsBarsFromTheStart) {
  const std::string block =
      "*UNIT_SYSTEM\nSI\n*PART\n\"block\"\n1, 1\n*MAT_ELASTIC\n\"concrete\"\n1, 2400.0, 3.0e10, 0.2\n"
      "*COMPONENT_BOX\n\"block\"\n1, 1, 4, 4, 4\n0.0, 0.0, 0.0, 0.01, 0.01, 0.01\n*PART\n\"bars\"\n2, 2, 0, 0.001\n"
      "*CURVE\n\"bar yield\"\n8\n0.0, 5.0e8\n1.0, 6.0e8\n*MAT_REBAR\n\"bar steel\"\n2, 7850.0, 2.0e11\n8\n";
  const std::string end = "*INITIAL_VELOCITY\n6, 1, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0\n0.0, 0.0, 0.0, 0.0, 0.0, 0.0\n"
                          "*OUTPUT\n1.0, 2e-7\n*TIME\n5e-6\n*END\n";
  const double bar = kAreaFactor * 0.001 * 0.001 * 7850.0;  // mass per length
  struct Case {
    const char* name;
    std::string bars;
    double length;  // of all bars, 0: read from rebar.out
  };
  const Case cases[] = {
      // Two planes of 2 x 2 lines each way (6 mm long) and 4 lines between them.
      {"cage", "*COMPONENT_REBAR\n\"cage\"\n1, 2, 1, 1, 1\n0.002, 0.002, 0.002, 0.008, 0.008, 0.008, 0.0\n", 0.0},
      {"bar lines",
       "*NODE\n1001, 0.002, 0.005, 0.005\n1002, 0.005, 0.005, 0.005\n1003, 0.008, 0.005, 0.005\n"
       "*ELEMENT_REBAR\n1001, 2, 1001, 1002\n1002, 2, 1002, 1003\n",
       0.006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(folder_ / "thrown.k") << block << c.bars << end;
    run_to_end("i=thrown.k");
    const History energy = history("energy.out");
    ASSERT_GE(energy.rows.size(), 10u);
    const auto kinetic = static_cast<std::size_t>(energy.column("Kinetic  - physical energy of deformable bodies"));
    const auto balance = static_cast<std::size_t>(energy.column("Energy balance"));
    // The bars' mass: of their length, or for the cage as rebar.out gives it.
    const History rebar = history("rebar.out");
    const double bars = c.length > 0.0 ? bar * c.length : last(rebar.rows_of("Rebar id", 2))[rebar.column("Mass")];
    const double expected = 0.5 * (2400.0 * 1e-6 + bars) * 1.0;
    EXPECT_GT(bars, 0.01 * 2400.0 * 1e-6);
    EXPECT_NEAR(energy.rows.front()[kinetic], expected, 1e-3 * expected);
    for (const auto& r : energy.rows) EXPECT_NEAR(r[balance], energy.rows.front()[balance], 1e-3 * expected) << r[0];
  }
}

TEST_F(RebarDeck, InitialStateStartsBarsFromTheirLine) {
  run("initial_state_bars.k");
  const History sensor = history("sensor_rebar.out");
  const int sig = sensor.column("Axial stress"), force = sensor.column("Axial force");
  const int epsp = sensor.column("Plastic strain"), dmg = sensor.column("Damage");
  const auto fresh = sensor.rows_of("Sensor id", 1);
  const auto started = sensor.rows_of("Sensor id", 2);
  ASSERT_EQ(fresh.size(), started.size());
  EXPECT_EQ(started.front()[epsp], 0.01);
  EXPECT_EQ(started.front()[dmg], 0.5);
  EXPECT_EQ(fresh.front()[epsp], 0.0);
  double fresh_fail = 0.0, started_fail = 0.0;
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    if (fresh_fail == 0.0 && fresh[k][dmg] >= 1.0) fresh_fail = fresh[k][epsp];
    if (started_fail == 0.0 && started[k][dmg] >= 1.0) started_fail = started[k][epsp];
    // Both plastic and intact: the started bar carries twice the force at
    // the curve's stress of its larger plastic strain.
    if (fresh[k][epsp] > 1e-3 && fresh[k][dmg] < 1.0 && started[k][dmg] < 1.0) {
      EXPECT_NEAR(started[k][sig], 500e6 + 100e6 * started[k][epsp], 1e-4 * 500e6);
      EXPECT_NEAR(started[k][force] / fresh[k][force], 2.0 * started[k][sig] / fresh[k][sig], 0.01);
    }
  }
  EXPECT_NEAR(fresh_fail, 0.01, 5e-4);
  EXPECT_NEAR(started_fail - 0.01, 0.005, 5e-4);
  // Two bars failing (their elastic energy released) within 2 % of the work.
  quentar_test::expect_energy_balance_within_work(folder_, 0.02);
}

// The diameter of an initial state gives the section at the reference
// length: twice the diameter at the set-up length carries four times the
// force at the same stress.
TEST_F(RebarDeck, InitialStateDiameterSetsTheSection) {
  std::ifstream in(quentar_test::deck_path("rebar", "initial_state_bars.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string deck = text.str();
  const std::string from = "         2      0.01       0.2       0.5      0.01";
  ASSERT_NE(deck.find(from), std::string::npos);
  deck.replace(deck.find(from), from.size(), "         2      0.02       0.1       0.0       0.0");
  std::ofstream(folder_ / "deck.k") << deck;
  run_to_end("i=deck.k");
  const History sensor = history("sensor_rebar.out");
  const int sig = sensor.column("Axial stress"), force = sensor.column("Axial force");
  const auto fresh = sensor.rows_of("Sensor id", 1);
  const auto started = sensor.rows_of("Sensor id", 2);
  ASSERT_EQ(fresh.size(), started.size());
  int compared = 0;
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    if (!(fresh[k][sig] > 1e6 && fresh[k][sig] < 400e6)) continue;
    ++compared;
    EXPECT_NEAR(started[k][sig], fresh[k][sig], 1e-3 * fresh[k][sig]) << fresh[k][0];
    EXPECT_NEAR(started[k][force], 4.0 * fresh[k][force], 4e-3 * fresh[k][force]) << fresh[k][0];
  }
  EXPECT_GT(compared, 3);
  quentar_test::expect_energy_balance_within_work(folder_, 0.02);
}

// A bar eroded for its small time step is listed with its own bar and part
// IDs, and from then on the bars still acting set the rebar time step.
TEST_F(RebarDeck, ErodedBarIsListedAndLeavesTheTimeStep) {
  run("eroded_short_bar.k");
  const auto eroded = quentar_test::read_eroded_elements(folder_ / "eroded_elements.info");
  ASSERT_EQ(eroded.size(), 1u);
  EXPECT_EQ(eroded[0].element, 37);
  EXPECT_EQ(eroded[0].part, 9);
  EXPECT_EQ(eroded[0].code, 1);
  // The long bar's step L sqrt(rho / E) (its bending estimate is larger).
  const double long_step = 0.1 * std::sqrt(7850.0 / kSteelModulus);
  const History dt = history("dt.out");
  ASSERT_GT(dt.rows.size(), 10u);
  const int rebar_step = dt.column("Rebar time step size");
  EXPECT_NEAR(dt.rows.front()[rebar_step], 0.1 * long_step, 0.02 * long_step);
  EXPECT_NEAR(dt.rows.back()[rebar_step], long_step, 1e-3 * long_step);
}

// Once the bars of a corner fail, the corner passes no moment: the moved
// leg end meets no resistance, and no energy appears from the broken hinge.
TEST_F(RebarDeck, FailedBarsBreakTheirCornerHinge) {
  std::ifstream in(quentar_test::deck_path("rebar", "bent_bar.k"));
  std::stringstream text;
  text << in.rdbuf();
  std::string deck = text.str();
  const std::string from = "1, 1, 0, 0.01\n";
  ASSERT_NE(deck.find(from), std::string::npos);
  // An erosion time step above every bar's step erodes all bars at once.
  deck.replace(deck.find(from), from.size(), "1, 1, 0, 0.01, 0.0, 1.0\n");
  std::ofstream(folder_ / "deck.k") << deck;
  run_to_end("i=deck.k");
  EXPECT_EQ(quentar_test::read_eroded_elements(folder_ / "eroded_elements.info").size(), 5u);
  const History prescribed = history("prescribed.out");
  const int fx = prescribed.column("Reaction force in X-direction");
  const auto pulled = prescribed.rows_of("Prescribed motion id", 2);
  ASSERT_GT(pulled.size(), 10u);
  for (const auto& row : pulled)
    if (row[0] > 0.0) EXPECT_EQ(row[fx], 0.0) << row[0];
  quentar_test::expect_energy_balance_within_work(folder_, 0.01);
}

}  // namespace

namespace {

// A deck of tests/decks/rebar with one text replaced, and the error record
// that the run must leave.
struct BadRebarInput {
  const char* deck;
  const char* from;
  const char* to;
  const char* record;  // "#E#command#file#line,field#text#"
};

void PrintTo(const BadRebarInput& c, std::ostream* os) { *os << c.record; }

class RebarBadInput : public quentar_test::RunFolder, public ::testing::WithParamInterface<BadRebarInput> {};

TEST_P(RebarBadInput, EndsWithItsMessage) {
  const BadRebarInput& c = GetParam();
  std::ifstream in(quentar_test::deck_path("rebar", c.deck));
  std::stringstream text;
  text << in.rdbuf();
  std::string deck = text.str();
  const std::size_t at = deck.find(c.from);
  ASSERT_NE(at, std::string::npos) << c.from;
  deck.replace(at, std::string(c.from).size(), c.to);
  std::ofstream(folder_ / "bad.k") << deck;
  const quentar_test::RunResult r = quentar_test::run_quentar("i=bad.k", folder_);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(file("quentar.err").find(c.record), std::string::npos) << file("quentar.err");
  EXPECT_EQ(file("rebar.out").find("\n "), std::string::npos) << "rows written after the error";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RebarBadInput,
    ::testing::Values(
        BadRebarInput{"reinforced_tie.k", "      11       2     101     102", "      11       5     101     102",
                      "#E#ELEMENT_REBAR#bad.k#41,2#Invalid part ID (5)#"},
        BadRebarInput{"reinforced_tie.k", "      11       2     101     102", "      11       2     999     102",
                      "#E#ELEMENT_REBAR#bad.k#41,3#Invalid node ID (999)#"},
        BadRebarInput{"reinforced_tie.k", "      11       2     101     102", "      11       2     101     101",
                      "#E#ELEMENT_REBAR#bad.k#41,4#Invalid value#"},
        BadRebarInput{"reinforced_tie.k", "\"bar\"\n2, 2, 0, 0.02", "\"bar\"\n2, 1, 0, 0.02",
                      "#E#ELEMENT_REBAR#bad.k#41,2#Invalid material type#"},
        // The diameter is field 4 of the "*PART" line (after part, material
        // and equation-of-state IDs), however it is wrong.
        BadRebarInput{"reinforced_tie.k", "\"bar\"\n2, 2, 0, 0.02", "\"bar\"\n2, 2",
                      "#E#PART#bad.k#50,4#Please specify rebar diameter#"},
        BadRebarInput{"reinforced_tie.k", "\"bar\"\n2, 2, 0, 0.02", "\"bar\"\n2, 2, 0, 0.0",
                      "#E#PART#bad.k#50,4#Please specify rebar diameter#"},
        BadRebarInput{"reinforced_tie.k", "\"bar\"\n2, 2, 0, 0.02", "\"bar\"\n2, 2, 0, -0.02",
                      "#E#PART#bad.k#50,4#Invalid value#"},
        BadRebarInput{"reinforced_tie.k", "\"bar\"\n2, 2, 0, 0.02", "\"bar\"\n2, 2, 0, nan", "#E#PART#bad.k#50,4#"},
        BadRebarInput{"reinforced_tie.k", "2, 7850.0, 200e9", "2, 0.0, 200e9", "#E#MAT_REBAR#bad.k#56,2#"},
        BadRebarInput{"reinforced_tie.k", "2, 7850.0, 200e9", "2, 7850.0, -200e9", "#E#MAT_REBAR#bad.k#56,3#"},
        BadRebarInput{"bar_yield_failure.k", "9, 0.05, 1.0", "9, -0.05, 1.0",
                      "#E#MAT_REBAR#bad.k#39,2#Invalid value#"},
        BadRebarInput{"bar_yield_failure.k", "9, 0.05, 1.0", "9, 0.05, -1.0",
                      "#E#MAT_REBAR#bad.k#39,3#Invalid value#"},
        BadRebarInput{"bar_yield_failure.k", "9, 0.0, 0.0, 5e6", "9, 0.0, 0.0, -5e6",
                      "#E#MAT_REBAR#bad.k#35,4#Invalid value#"},
        BadRebarInput{"bar_yield_failure.k", "9, 0.0, 0.0, 5e6", "9, 0.0, 0.0, 5e6, -1e6",
                      "#E#MAT_REBAR#bad.k#35,5#Invalid value#"},
        BadRebarInput{"bar_yield_failure.k", "1.0, 600e6", "0.001, 100e6",
                      "#E#MAT_REBAR#bad.k#31,1#Invalid value#"},
        BadRebarInput{"component_cage.k", "7, 2, 2, 1, 0, 0", "7, 5, 2, 1, 0, 0",
                      "#E#COMPONENT_REBAR#bad.k#28,2#Invalid part ID (5)#"},
        BadRebarInput{"component_cage.k", "7, 2, 2, 1, 0, 0", "-7, 2, 2, 1, 0, 0",
                      "#E#COMPONENT_REBAR#bad.k#28,1#Invalid command ID (-7)#"},
        // A corner beyond the range of node coordinates, refused at its field.
        BadRebarInput{"component_cage.k", "0.02, 0.02, 0.05, 0.18, 0.08, 0.05, 0.05",
                      "0.02, 0.02, 0.05, 2e30, 0.08, 0.05, 0.0", "#E#COMPONENT_REBAR#bad.k#29,4#Invalid value#"},
        // A cage beside the block: none of its nodes has a host element.
        BadRebarInput{"component_cage.k", "0.02, 0.02, 0.05, 0.18, 0.08, 0.05, 0.05",
                      "1.02, 0.02, 0.05, 1.18, 0.08, 0.05, 0.05",
                      "#E#COMPONENT_REBAR#bad.k#29,1#Rebar cage lies outside every solid element#"},
        BadRebarInput{"component_cage.k", "7, 2, 2, 1, 0, 0", "7, 2, 2, 1, 0, 3",
                      "#E#COMPONENT_REBAR#bad.k#28,6#Invalid coodinate system ID (3)#"},
        BadRebarInput{"component_cage.k", "7, 2, 2, 1, 0, 0", "7, 2, 2, 1, 1, 0",
                      "#E#COMPONENT_REBAR#bad.k#28,5#Invalid discretization of component#"},
        BadRebarInput{"component_cage.k", "7, 2, 2, 1, 0, 0", "7, 2, 2, 0, 0, 0",
                      "#E#COMPONENT_REBAR#bad.k#28,4#Invalid discretization of component#"},
        BadRebarInput{"component_cage.k", "0.18, 0.08, 0.05, 0.05", "0.18, 0.08, 0.05, -0.05",
                      "#E#COMPONENT_REBAR#bad.k#29,7#Invalid value#"},
        BadRebarInput{"initial_state_bars.k", "         2      0.01       0.2", "         2       0.0       0.2",
                      "#E#INITIAL_STATE_REBAR#bad.k#38,2#Invalid value#"},
        BadRebarInput{"rebar_contact_plate.k", "*CONTACT_REBAR\n1\n", "*CONTACT_REBAR\n-1\n",
                      "#E#CONTACT_REBAR#bad.k#97,1#Invalid number#"},
        BadRebarInput{"rebar_contact_plate.k", "*CONTACT_REBAR\n1\n", "*CONTACT_REBAR\n2\n",
                      "#E#CONTACT_REBAR#bad.k#97,1#Invalid number#"}));

}  // namespace

namespace {

class RebarContactDeck : public quentar_test::RunFolder {};

TEST_F(RebarContactDeck, RebarNodesStopAForeignPlate) {
  std::string first_contact, first_part;
  for (const int threads : {1, 4}) {
    run_to_end("i='" + quentar_test::deck_path("rebar", "rebar_contact_plate.k") + "'",
               quentar_test::with_threads(threads));
    if (first_contact.empty()) {
      first_contact = file("contact.out");
      first_part = file("part.out");
    } else {
      EXPECT_TRUE(file("contact.out") == first_contact) << threads << " threads: contact.out differs";
      EXPECT_TRUE(file("part.out") == first_part) << threads << " threads: part.out differs";
    }
  }
  const std::string rule = "#--------------------------------------------------------------|--------|\n";
  const std::string table = rule + "#                            title                             |   id   |\n" + rule +
                            "#%Rebar -> FE" + std::string(49, ' ') + "         0\n#\n#. Time";
  EXPECT_EQ(first_contact.compare(0, table.size(), table), 0) << first_contact.substr(0, 400);

  const History contact = read_history(folder_ / "contact.out");
  ASSERT_EQ(contact.problems, "");
  const int fz = contact.column("Contact force in Z-direction");
  const int depth = contact.column("Largest contact penetration");
  const int node = contact.column("Id of the node that penetrates the most");
  const int energy = contact.column("Elastic contact energy");
  double deepest = 0.0, push = 0.0, stored = 0.0;
  for (const auto& row : contact.rows) {
    deepest = std::max(deepest, row[depth]);
    push = std::max(push, row[fz]);
    stored = std::max(stored, row[energy]);
    if (row[depth] > 0.0) EXPECT_TRUE(row[node] >= 101 && row[node] <= 105) << row[0];
  }
  // The plate's bottom face is pushed up; the balls of radius 10 mm enter it
  // by less than 5 % of their radius.
  EXPECT_GT(push, 1000.0);
  EXPECT_GT(stored, 0.1);
  EXPECT_GT(deepest, 0.0);
  EXPECT_LT(deepest, 0.05 * 0.01);
  // The plate bounces back; kinetic energy 0.5 m v^2 = 0.8 J at the start,
  // and the balance drifts by no more than 5 % of it.
  const History part = read_history(folder_ / "part.out");
  const auto plate = part.rows_of("Part id", 3);
  ASSERT_FALSE(plate.empty());
  EXPECT_GT(plate.back()[part.column("Velocity in Z-direction")], 1.0);
  const History balance = read_history(folder_ / "energy.out");
  const int b = balance.column("Energy balance");
  for (const auto& row : balance.rows) EXPECT_NEAR(row[b], balance.rows.front()[b], 0.05 * 0.8) << row[0];
}

}  // namespace
