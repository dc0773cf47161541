// Expressions that ask the model, element activation and the launcher file
// as a user meets them: small decks run through the executable, checked on
// the function files, the history files, the report and the console.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class ModelQueryDeck : public quentar_test::RunFolder {
 protected:
  // Writes a deck into the run folder and runs it.
  quentar_test::RunResult run_text(const std::string& deck) const {
    std::ofstream(folder_ / "deck.k") << deck;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
};

TEST_F(ModelQueryDeck, IntrinsicsAnswerFromTheModel) {
  // A 4 x 2 x 1 brick of steel (mass 62800) moving at 2 along x.
  run_to_end("i='" + quentar_test::deck_path("expressions", "model_intrinsics.k") + "'");
  const double pi = std::numbers::pi;
  struct Case {
    int function;
    const char* meaning;
    std::function<double(double t)> value;
  };
  const std::vector<Case> cases = {
      {1, "xn(7)", [](double t) { return 4.0 + 2.0 * t; }},
      {2, "vxn(7) + vn(7)", [](double) { return 4.0; }},
      {3, "mpp(1)", [](double) { return 62800.0; }},
      {4, "vxp(1)", [](double) { return 2.0; }},
      {5, "wk", [](double) { return 0.5 * 62800.0 * 4.0; }},
      {6, "xmaxp(1,2,0,0): the direction is not normalised", [](double t) { return 2.0 * (4.0 + 2.0 * t); }},
      {7, "slabx(1,1,0,0) + 100 slabx(1,-1,0,0)", [](double t) { return 4.0 + 2.0 * t + 100.0 * 2.0 * t; }},
      {8, "slabx(1,0,0,0) + 1000 slaby(1,0,1,0)", [](double) { return 2000.0; }},
      {10, "smooth_d(10,0,2e-3)", [pi](double t) { return 5.0 * (1.0 - std::cos(pi * t / 2e-3)); }},
      {14, "smooth_v(10,0,2e-3)", [pi](double t) { return 10.0 * (pi / 2.0) * std::sin(pi * t / 2e-3) / 2e-3; }},
      {15, "vol_geo(5) + 1000 vol_geo0(5) of the part geometry", [](double) { return 8008.0; }},
      {16, "dvol_geo(5) + 100 vol_fs(1): translation keeps the volume", [](double) { return 800.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.meaning);
    char name[32];
    std::snprintf(name, sizeof name, "function_%06d.out", c.function);
    const History h = read_history(folder_ / name);
    ASSERT_EQ(h.problems, "");
    ASSERT_GE(h.rows.size(), 5u);
    for (const auto& r : h.rows) {
      const double expected = c.value(r[0]);
      EXPECT_NEAR(r[1], expected, 1e-6 * std::max(1.0, std::abs(expected))) << "t = " << r[0];
    }
  }
  // Random numbers lie in [0, 1) and are not all the same.
  const History rnd = read_history(folder_ / "function_000011.out");
  ASSERT_GE(rnd.rows.size(), 5u);
  double lo = 1.0, hi = 0.0;
  for (const auto& r : rnd.rows) {
    lo = std::min(lo, r[1]);
    hi = std::max(hi, r[1]);
  }
  EXPECT_GE(lo, 0.0);
  EXPECT_LT(hi, 1.0);
  EXPECT_LT(lo, hi);
}

TEST_F(ModelQueryDeck, PrescribedVelocityFollowsTheCoordinateOfAnotherNode) {
  // The second cube moves with 1e6 (x(node 2) - 1 mm) while node 2 is pulled
  // at 1 m/s: its speed is 1e6 times the displacement of node 2, one time
  // step behind (the velocity of a step is set before the step moves node 2).
  run_to_end("i='" + quentar_test::deck_path("expressions", "node_follower.k") + "'");
  const History nodes = read_history(folder_ / "node.out");
  ASSERT_EQ(nodes.problems, "");
  const int dx = nodes.column("X-displacement"), vx = nodes.column("X-velocity");
  const auto leader = nodes.rows_of("Node id", 2);
  const auto follower = nodes.rows_of("Node id", 10);
  ASSERT_EQ(leader.size(), follower.size());
  ASSERT_GE(leader.size(), 8u);
  double previous = 0.0;
  for (std::size_t i = 1; i < leader.size(); ++i) {
    SCOPED_TRACE("t = " + std::to_string(leader[i][0]));
    const double target = 1e6 * leader[i][dx];
    EXPECT_LE(follower[i][vx], target + 1e-9);
    // At most one step (below 0.25 microseconds here) behind.
    EXPECT_GE(follower[i][vx], target - 0.25);
    EXPECT_GT(follower[i][vx], previous);
    previous = follower[i][vx];
  }
  EXPECT_GT(previous, 1.5);
}

TEST_F(ModelQueryDeck, UnknownEntitiesStopTheRunNamingFunctionAndId) {
  const std::string model =
      "*NODE\n1, 0, 0, 0\n2, 4, 0, 0\n3, 4, 2, 0\n4, 0, 2, 0\n5, 0, 0, 1\n6, 4, 0, 1\n7, 4, 2, 1\n8, 0, 2, 1\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n";
  struct Case {
    const char* expression;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"xn(99)", " Invalid node ID (99)"},
      {"2*mpp(8)", " Invalid part ID (8)"},
      {"sigxxs(4)", " Invalid sensor ID (4)"},
      {"thicks(3)", " Invalid sensor ID (3)"},
      {"fxj(2)", " Invalid rigid body joint ID (2)"},
      {"dxp(1)", " Reference to part displacement (dxp,dyp,dzp) only works for rigid bodies (1)"},
      {"fxr(5)", " Reference to invalid BC motion ID (5)"},
      {"fc(3)", " Reference to invalid contact ID (3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const auto r = run_text(model + "*FUNCTION\n\"probe\"\n21\n" + c.expression + "\n*TIME\n1e-4\n*END\n");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(std::string(" Function 21: ") + c.expression + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" Error in command *FUNCTION\n" + std::string(c.message) + "\n"), std::string::npos)
        << r.output;
  }
}

TEST_F(ModelQueryDeck, SensorTemperatureAndSpecimenQueriesWithoutTheirFeaturesGiveZero) {
  // A model without sensors and without a specimen test: the sensor
  // temperature and the specimen flow stress read 0.
  const std::string model =
      "*NODE\n1, 0, 0, 0\n2, 4, 0, 0\n3, 4, 2, 0\n4, 0, 2, 0\n5, 0, 0, 1\n6, 4, 0, 1\n7, 4, 2, 1\n8, 0, 2, 1\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n";
  struct Case {
    const char* expression;
    double value;
  };
  const std::vector<Case> cases = {{"T_sensor(1)", 0.0}, {"1 + 2*T_sensor(1)", 1.0}, {"3 + specimen(1,2)", 3.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    const auto r = run_text(model + "*FUNCTION\n\"probe\"\n21\n" + c.expression + "\n*TIME\n1e-4\n*END\n");
    ASSERT_EQ(r.status, 0) << r.output;
    const History h = read_history(folder_ / "function_000021.out");
    ASSERT_FALSE(h.rows.empty());
    for (const auto& row : h.rows) EXPECT_EQ(row[1], c.value);
  }
}

TEST_F(ModelQueryDeck, SelectionExpressionTargetThatNoCommandStoredStops) {
  // No command of the command file stores node selection expressions, so a
  // target of entity type 10 names none: an input error of the command.
  const auto r = run_text(
      "*NODE\n1, 0, 0, 0\n2, 4, 0, 0\n3, 4, 2, 0\n4, 0, 2, 0\n5, 0, 0, 1\n6, 4, 0, 1\n7, 4, 2, 1\n8, 0, 2, 1\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n*PART\n1, 1\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n"
      "*INITIAL_VELOCITY\n10, 3, 1, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n*TIME\n1e-4\n*END\n");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" Error in command *INITIAL_VELOCITY at line 17,2 in file deck.k\n"
                          " Invalid logical expression ID\n"),
            std::string::npos)
      << r.output;
}

TEST_F(ModelQueryDeck, ActivatedElementCarriesStressAndMassOnlyFromItsTime) {
  run_to_end("i='" + quentar_test::deck_path("run", "late_activation.k") + "'");
  const std::string report = file("quentar.info");
  EXPECT_NE(report.find("[ ELEMENT ACTIVATION CRITERIA ]\n\n  COMMAND ID                  7\n"
                        "  TITLE                       switched on late\n"
                        "  Entity type                 Part\n  Entity ID                   1\n"
                        "  Number of elements          1\n  Activation time             5.0000E-07\n"),
            std::string::npos)
      << report;
  // One activation line, after the time of the command.
  const std::size_t at = report.find("\nActivating 1 element at time ");
  ASSERT_NE(at, std::string::npos) << report;
  // Rounded down to the precision of the history rows (six digits).
  const double t_on = std::stod(report.substr(at + 30, 30)) * (1.0 - 1e-5);
  EXPECT_GE(t_on, 5e-7);
  EXPECT_LT(t_on, 7e-7);
  EXPECT_EQ(report.find("Deactivating"), std::string::npos);

  // Stress only after the activation, starting from zero there: the
  // element takes its stretched shape at that time as its reference.
  const History elements = read_history(folder_ / "element.out");
  ASSERT_EQ(elements.problems, "");
  const int sxx = elements.column("Stress XX");
  int before = 0, after = 0;
  for (const auto& r : elements.rows) {
    if (r[0] < t_on) {
      EXPECT_EQ(r[sxx], 0.0) << "t = " << r[0];
      ++before;
    } else if (r[0] > t_on + 1e-7) {
      // Constrained modulus times the strain since the activation, with
      // the lagging of one step at most.
      const double m = 210e9 * 0.7 / (1.3 * 0.4);
      const double strain = (r[0] - t_on) * 1.0 / 1e-3;
      EXPECT_GT(r[sxx], 0.6 * m * strain) << "t = " << r[0];
      EXPECT_LT(r[sxx], 1.1 * m * strain) << "t = " << r[0];
      ++after;
    }
  }
  EXPECT_GE(before, 8);
  EXPECT_GE(after, 8);

  // The element's mass counts from its activation on: the kinetic energy
  // of the pulled nodes (half the element's mass at 1 m/s) appears then,
  // the elastic energy grows from zero there, and the work of the pull
  // never falls. Until then the switched-off element's nodes move as
  // eroded mass, so the energy balance is continuous across the switch:
  // the kinetic energy passes from the eroded column to the physical one.
  const History energy = read_history(folder_ / "energy.out");
  ASSERT_EQ(energy.problems, "");
  const int body = energy.column("Kinetic  - physical energy of deformable bodies");
  const int eroded = energy.column("Kinetic  - energy of free nodes and added mass");
  const int elastic = energy.column("Internal - elastic energy");
  const int work = energy.column("External - mechanical work");
  const int balance = energy.column("Energy balance");
  const double kinetic = 0.5 * (7850.0 * 1e-9 / 2.0) * 1.0;
  double last_work = 0.0;
  int balanced = 0;
  for (const auto& r : energy.rows) {
    if (r[0] == 0.0) continue;
    SCOPED_TRACE("t = " + std::to_string(r[0]));
    EXPECT_NEAR(r[body], r[0] < t_on ? 0.0 : kinetic, 1e-3 * kinetic);
    EXPECT_NEAR(r[eroded], r[0] < t_on ? kinetic : 0.0, 1e-3 * kinetic);
    if (r[0] < t_on) {
      EXPECT_EQ(r[elastic], 0.0);
    }
    // Up to the row of the switch the element carries no stress, and the
    // work of the pull is exactly the kinetic energy of the moving nodes.
    if (r[0] < t_on + 1e-8) {
      EXPECT_NEAR(r[balance], 0.0, 1e-6 * kinetic);
      ++balanced;
    }
    EXPECT_GE(r[work], last_work);
    last_work = r[work];
  }
  EXPECT_GE(balanced, 5);

  // part.out: the switched-off part has a row from the start (no physical
  // mass, the kinetic energy of its eroded element); the model mass grows
  // by the element's mass at the switch.
  const History parts = read_history(folder_ / "part.out");
  ASSERT_EQ(parts.problems, "");
  const int mass = parts.column("Physical mass");
  const int part_eroded = parts.column("Eroded kinetic energy");
  const auto switched = parts.rows_of("Part id", 1);
  const auto model = parts.rows_of("Part id", 0);
  ASSERT_EQ(switched.size(), model.size());
  for (std::size_t i = 1; i < switched.size(); ++i) {
    const auto& r = switched[i];
    SCOPED_TRACE("t = " + std::to_string(r[0]));
    const bool on = r[0] >= t_on;
    EXPECT_NEAR(r[mass], on ? 7.85e-6 : 0.0, 1e-9);
    EXPECT_NEAR(r[part_eroded], on ? 0.0 : kinetic, 1e-3 * kinetic);
    EXPECT_NEAR(model[i][mass], on ? 2 * 7.85e-6 : 7.85e-6, 1e-9);
  }
}

TEST_F(ModelQueryDeck, ScaledDeactivationKeepsXiTimesTheMaterialStress) {
  // Pulled at a constant rate, the material's stress grows linearly in time;
  // once the element is off in scaled mode it carries xi = 0.001 of it (the
  // stored stress is scaled at the switch, so the stress update never
  // divides a full stress by xi).
  run_to_end("i='" + quentar_test::deck_path("run", "scaled_deactivation.k") + "'");
  const std::string report = file("quentar.info");
  const std::size_t at = report.find("\nDeactivating 1 element at time ");
  ASSERT_NE(at, std::string::npos) << report;
  const double t_off = std::stod(report.substr(at + 32, 30)) * (1.0 - 1e-5);
  EXPECT_EQ(report.find("\nActivating"), std::string::npos);
  const History elements = read_history(folder_ / "element.out");
  ASSERT_EQ(elements.problems, "");
  const int sxx = elements.column("Stress XX");
  double rate = 0.0;
  int after = 0;
  for (const auto& r : elements.rows) {
    if (r[0] == 0.0) continue;
    SCOPED_TRACE("t = " + std::to_string(r[0]));
    if (r[0] < t_off) {
      rate = r[sxx] / r[0];
      continue;
    }
    ASSERT_GT(rate, 0.0);
    EXPECT_NEAR(r[sxx], 0.001 * rate * r[0], 0.03 * 0.001 * rate * r[0]);
    ++after;
  }
  EXPECT_GE(after, 8);
}

TEST_F(ModelQueryDeck, ElementErodedByAnotherCommandStaysOff) {
  // Command 1 (activation time -1) would bring the element back after any
  // erosion; command 2 erodes it at 5e-7 s, and it stays eroded.
  run_to_end("i='" + quentar_test::deck_path("run", "eroded_stays_off.k") + "'");
  const std::string report = file("quentar.info");
  const std::size_t at = report.find("\nDeactivating 1 element at time ");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(report.find("\nActivating"), std::string::npos) << report;
  const double t_off = std::stod(report.substr(at + 32, 30)) * (1.0 - 1e-5);
  const History elements = read_history(folder_ / "element.out");
  ASSERT_EQ(elements.problems, "");
  const int sxx = elements.column("Stress XX");
  int before = 0, after = 0;
  for (const auto& r : elements.rows) {
    if (r[0] == 0.0) continue;
    SCOPED_TRACE("t = " + std::to_string(r[0]));
    if (r[0] < t_off) {
      EXPECT_GT(r[sxx], 0.0);
      ++before;
    } else {
      EXPECT_EQ(r[sxx], 0.0);
      ++after;
    }
  }
  EXPECT_GE(before, 3);
  EXPECT_GE(after, 3);
}

TEST_F(ModelQueryDeck, LauncherFileCountsSolidsAndShells) {
  // A solid part and a rigid shell part beside it.
  const std::string deck =
      "*NODE\n1, 0, 0, 0\n2, 4, 0, 0\n3, 4, 2, 0\n4, 0, 2, 0\n5, 0, 0, 1\n6, 4, 0, 1\n7, 4, 2, 1\n8, 0, 2, 1\n"
      "9, 0, 0, 3\n10, 4, 0, 3\n11, 4, 2, 3\n12, 0, 2, 3\n13, 0, 0, 4\n14, 4, 0, 4\n"
      "*ELEMENT_SOLID\n1, 1, 1, 2, 3, 4, 5, 6, 7, 8\n"
      "*ELEMENT_SHELL\n2, 2, 9, 10, 11, 12\n3, 2, 9, 10, 14, 13\n"
      "*PART\n1, 1\n*PART\n2, 2\n*MAT_ELASTIC\n1, 7850, 210e9, 0.3\n*MAT_RIGID\n2, 7850, 210e9, 0.3\n"
      "*TIME\n2.5e-4\n*END\n";
  const auto r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string text = file("quentar.launcher");
  const std::regex cpu(" cpu    = [1-9][0-9]* *\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, cpu)) << text;
  EXPECT_EQ(text, "[model_info]\n nodes  = 14        \n solids = 1         \n shells = 2         \n"
                  " blast  = 0         \n sph    = 0         \n[memory]    \n" +
                      m.str() + " gpu    = 0         \n[time]      \n tt     =  2.500E-04\n");
}

TEST_F(ModelQueryDeck, LauncherFileDescribesTheModel) {
  run_to_end("i='" + quentar_test::deck_path("run", "late_activation.k") + "'");
  const std::string text = file("quentar.launcher");
  // The used pool length is a few MB: a number that starts in column 11.
  const std::regex cpu(" cpu    = [1-9][0-9]* *\n");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, cpu)) << text;
  EXPECT_EQ(m.str().size(), 21u);
  EXPECT_EQ(text, "[model_info]\n nodes  = 16        \n solids = 2         \n shells = 0         \n"
                  " blast  = 0         \n sph    = 0         \n[memory]    \n" +
                      m.str() + " gpu    = 0         \n[time]      \n tt     =  1.500E-06\n");
}

}  // namespace
