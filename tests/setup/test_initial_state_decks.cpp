// The initial states as a user meets them: the decks of tests/decks/initial
// run through the executable, checked on the report, the history rows at
// time 0, the material-direction file and the run's physical response; and
// the input errors of these commands.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;

class InitialStateDeck : public quentar_test::RunFolder {
 protected:
  void run(const std::string& deck) { run_to_end("i='" + quentar_test::deck_path("initial", deck) + "'"); }

  History history(const std::string& name) const {
    History h = quentar_test::read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }

  // (element, point) -> row of element.out at time 0.
  std::map<std::pair<int, int>, std::vector<double>> points_at_start() const {
    const History h = history("element.out");
    const int element = h.column("Element id"), point = h.column("Integration point id");
    std::map<std::pair<int, int>, std::vector<double>> rows;
    for (const auto& r : h.rows)
      if (r[0] == 0.0) rows[{static_cast<int>(std::lround(r[element])), static_cast<int>(std::lround(r[point]))}] = r;
    return rows;
  }

  // Damage of every point at time 0, in file order.
  std::vector<double> damage_at_start() const {
    const History h = history("element.out");
    const int damage = h.column("Damage");
    std::vector<double> values;
    for (const auto& r : h.rows)
      if (r[0] == 0.0) values.push_back(r[damage]);
    return values;
  }

  // Writes a deck into the run folder and runs it; returns the result.
  quentar_test::RunResult run_text(const std::string& text) const {
    std::ofstream(folder_ / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_);
  }
};

// Natural coordinate of the points of a linear hexahedron (1/sqrt(3) in the
// element store's rounding).
constexpr double kGauss = 0.57735;

TEST_F(InitialStateDeck, InitialDisplacementsMoveTheNodesOfAPartAndOneNode) {
  run("displacement.k");
  const History nodes = history("node.out");
  const int x = nodes.column("X-coordinate");
  // Node 1: its own command; node 3 (shared by both parts) and node 9: the
  // part command of part 2.
  const std::vector<std::pair<int, std::vector<double>>> expected = {
      {1, {0.25, 0.0, 0.0}}, {3, {1.0, 1.0, 0.5}}, {9, {2.0, 0.0, 0.5}}};
  for (const auto& [node, xyz] : expected) {
    const auto rows = nodes.rows_of("Node id", node);
    ASSERT_FALSE(rows.empty()) << node;
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(rows.front()[x + j], xyz[j]) << "node " << node << " axis " << j;
    // The move is the initial geometry: no displacement results from it.
    EXPECT_EQ(rows.front()[nodes.column("X-displacement")], 0.0);
  }
}

TEST_F(InitialStateDeck, RandomDamageIsReportedRepeatableAndChangesWithTheSeed) {
  run("random_damage.k");
  EXPECT_NE(file("quentar.info").find("[ INITIAL DAMAGE RANDOM ]\n\n"
                                      "  COMMAND ID                  1\n"
                                      "  Entity type                 Part\n"
                                      "  Entity ID                   1\n"),
            std::string::npos)
      << file("quentar.info");
  const std::vector<double> first = damage_at_start();
  ASSERT_EQ(first.size(), 64u);
  int damaged = 0;
  for (const double d : first) {
    EXPECT_GE(d, 0.0);
    EXPECT_LE(d, 0.8);
    damaged += d > 0.0 ? 1 : 0;
  }
  // A V / B = 5 defects on average per point: almost every point has one.
  EXPECT_GE(damaged, 60);

  // Again, with another thread count: the same field.
  const quentar_test::RunResult again =
      quentar_test::run_quentar("i='" + quentar_test::deck_path("initial", "random_damage.k") + "'", folder_,
                                "env OMP_NUM_THREADS=3");
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(damage_at_start(), first);
  run("random_damage_seed.k");
  const std::vector<double> other = damage_at_start();
  ASSERT_EQ(other.size(), first.size());
  EXPECT_NE(other, first);
}

TEST_F(InitialStateDeck, SurfaceDamageReachesOnlyPointsBesideTheOuterSurface) {
  run("surface_damage.k");
  const auto points = points_at_start();
  const int damage = history("element.out").column("Damage");
  ASSERT_EQ(points.size(), 64u);
  // The point of each element at the block centre: element e's corner
  // opposite its outer corner (point 7 of element 1, 8 of element 2, ...).
  const int centre_point[8] = {7, 8, 6, 5, 3, 4, 2, 1};
  for (int e = 1; e <= 8; ++e) {
    for (int p = 1; p <= 8; ++p) {
      const double d = points.at({e, p})[damage];
      if (p == centre_point[e - 1])
        EXPECT_EQ(d, 0.0) << "element " << e << " point " << p;
      else
        EXPECT_GT(d, 0.0) << "element " << e << " point " << p;
      EXPECT_LE(d, 0.9);
    }
  }
}

TEST_F(InitialStateDeck, DamageFunctionAndStateMappingGiveTheTargetTheSourceState) {
  run("remap.k");
  EXPECT_NE(file("quentar.info").find("[ INITIAL DAMAGE FUNCTION ]\n\n  COMMAND ID                  1\n"), std::string::npos);
  const auto points = points_at_start();
  const History h = history("element.out");
  const int damage = h.column("Damage"), sxx = h.column("Stress XX");
  for (int p = 1; p <= 8; ++p) {
    // Points 2, 3, 6 and 7 lie on the x = 1 side of the cube.
    const bool far = p == 2 || p == 3 || p == 6 || p == 7;
    const double x = 0.5 * (1.0 + (far ? kGauss : -kGauss));
    EXPECT_NEAR(points.at({1, p})[damage], 0.1 + 0.2 * x, 1e-5) << p;
    // The target point at the same place takes the nearest source point's
    // damage and stress.
    EXPECT_EQ(points.at({2, p})[damage], points.at({1, p})[damage]) << p;
    EXPECT_EQ(points.at({2, p})[sxx], -1e6) << p;
  }
  const History nodes = history("node.out");
  for (const int node : {11, 17}) {
    const auto rows = nodes.rows_of("Node id", node);
    ASSERT_FALSE(rows.empty());
    EXPECT_DOUBLE_EQ(rows.front()[nodes.column("X-velocity")], 5.0) << node;
  }
}

TEST_F(InitialStateDeck, StressFunctionsGiveTheStressOfTheFirstRows) {
  run("stress_function.k");
  const auto points = points_at_start();
  const int sxx = history("element.out").column("Stress XX");
  ASSERT_EQ(points.size(), 8u);
  for (const auto& [key, row] : points) {
    const int p = key.second;
    const bool far = p == 2 || p == 3 || p == 6 || p == 7;
    const double x = 0.5 * (1.0 + (far ? kGauss : -kGauss));
    // History values carry five digits.
    EXPECT_NEAR(row[sxx], -2e6, 1.0) << p;                            // added twice
    EXPECT_NEAR(row[sxx + 1], 0.0, 1.0) << p;                         // stress YY untouched
    EXPECT_NEAR(row[sxx + 3], 2e5 * (1.0 + x), 2e5 * 1e-4) << p;      // stress XY replaced
  }
}

// A Johnson-Cook element keeps the whole stress the functions give it, its
// mean stress as well as its deviator.
TEST_F(InitialStateDeck, JohnsonCookKeepsItsWholeInitialStress) {
  run("jc_stress_function.k");
  const auto points = points_at_start();
  const int sxx = history("element.out").column("Stress XX");
  ASSERT_EQ(points.size(), 8u);
  for (const auto& [key, row] : points) {
    // History values carry five digits.
    EXPECT_NEAR(row[sxx], 1.2e8, 1e3) << key.second;
    EXPECT_NEAR(row[sxx + 1], -1.5e7, 1e2) << key.second;
    EXPECT_NEAR(row[sxx + 2], -1.5e7, 1e2) << key.second;
    EXPECT_NEAR(row[sxx + 3], 2e7, 1e2) << key.second;
  }
}

TEST_F(InitialStateDeck, NodalWeldStateAndNodalStressReachThePoints) {
  run("nodal_states.k");
  const auto points = points_at_start();
  const History h = history("element.out");
  const int damage = h.column("Damage"), sxx = h.column("Stress XX");
  for (int p = 1; p <= 8; ++p) {
    const double t = p <= 4 ? -kGauss : kGauss;
    EXPECT_NEAR(points.at({1, p})[damage], 0.5 + 0.25 * t, 1e-5) << p;
    EXPECT_NEAR(points.at({2, p})[sxx], -2e6, 1.0) << p;
  }
}

TEST_F(InitialStateDeck, HeatAffectedZoneFollowsTheDistanceToTheWeld) {
  run("haz.k");
  const auto points = points_at_start();
  const int damage = history("element.out").column("Damage");
  for (int p = 1; p <= 8; ++p) {
    const double z = 0.5 * (1.0 + (p <= 4 ? -kGauss : kGauss));
    // Curve 2 at the distance z (the distance search counts a foot on the
    // face at 0.999 of its height).
    EXPECT_NEAR(points.at({1, p})[damage], 0.3 * (1.0 - z / 3.0), 1e-3) << p;
  }
}

TEST_F(InitialStateDeck, MaterialDirectionsAreWrittenPerElement) {
  run("material_direction.k");
  std::istringstream lines(file("material_direction.out"));
  std::map<int, std::vector<double>> frames;
  int id = 0;
  for (std::vector<double> v(6); lines >> id >> v[0] >> v[1] >> v[2] >> v[3] >> v[4] >> v[5];) frames[id] = v;
  ASSERT_EQ(frames.size(), 2u) << file("material_direction.out");
  const std::vector<double> wrapped = {0, 1, 0, -1, 0, 0}, vectors = {0, 1, 0, 0, 0, 1};
  for (int j = 0; j < 6; ++j) {
    EXPECT_NEAR(frames[1][j], wrapped[j], 1e-12) << j;
    EXPECT_NEAR(frames[2][j], vectors[j], 1e-12) << j;
  }
}

TEST_F(InitialStateDeck, RandomYieldStressReplacesTheYieldOfTheMaterial) {
  run("yield_stress_random.k");
  const History h = history("element.out");
  const int sxx = h.column("Stress XX"), plastic = h.column("Plastic strain");
  ASSERT_GE(h.rows.size(), 8u);
  // The last output: every point flows at the drawn 2e8 Pa (plus a little
  // hardening), far below the material's own 4e8 Pa.
  for (auto r = h.rows.end() - 8; r != h.rows.end(); ++r) {
    const double* s = &(*r)[sxx];
    const double mises =
        std::sqrt(0.5 * ((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) + (s[2] - s[0]) * (s[2] - s[0])) +
                  3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
    EXPECT_GT((*r)[plastic], 0.0);
    EXPECT_GT(mises, 2e8);
    EXPECT_LT(mises, 2.8e8);
  }
}

// Inputs that have no answer end the run as input errors that name the
// command, never with a division or a read past an array.
TEST_F(InitialStateDeck, MeaninglessInputsAreErrorsOfTheirCommand) {
  std::string block;
  {
    std::ifstream in(quentar_test::deck_path("initial", "block_mesh.k"));
    std::stringstream text;
    text << in.rdbuf();
    block = text.str();
  }
  const std::string model = "*UNIT_SYSTEM\nSI\n" + block +
                            "*PART\n\"block\"\n1, 1\n*MAT_JC\n\"steel\"\n1, 7850.0, 2.1e11, 0.3\n4.0e8, 3.0e8, 0.3\n";
  struct Case {
    const char* what;
    std::string commands;
    const char* command;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"function ID 0", "*INITIAL_DAMAGE_FUNCTION\n6, 1, 0\n", "*INITIAL_DAMAGE_FUNCTION", "Invalid curve/function ID"},
      {"unknown function", "*INITIAL_DAMAGE_FUNCTION\n6, 1, 7\n", "*INITIAL_DAMAGE_FUNCTION",
       "Invalid curve/function ID"},
      {"unknown stress function", "*INITIAL_STRESS_FUNCTION\n6, 1, 5, 0, 0, 0, 0, 0\n1\n",
       "*INITIAL_STRESS_FUNCTION", "Invalid curve/function ID"},
      {"infinite stress", "*FUNCTION\n4\n1e308*1e308*(1+X)\n*INITIAL_STRESS_FUNCTION\n6, 1, 0, 4, 0, 0, 0, 0\n0\n",
       "*INITIAL_STRESS_FUNCTION at line ", "function 4 gives the stress inf at point 1 of element 1"},
      {"Weibull modulus 0", "*INITIAL_YIELD_STRESS_RANDOM\n6, 1, 1e8, 0.0, 0.0, 0.0, 0.0\n",
       "*INITIAL_YIELD_STRESS_RANDOM", "Value must be larger than 0"},
      {"surface Weibull modulus 0", "*INITIAL_DAMAGE_SURFACE_RANDOM\n6, 1, 0.01, 0.0, 0.9, 0.0, 0\n",
       "*INITIAL_DAMAGE_SURFACE_RANDOM", "Value must be larger than 0"},
      {"unknown damage part", "*INITIAL_DAMAGE_RANDOM\n6, 5, 1e9, 5.0, 0.8, 0.0, 0\n", "*INITIAL_DAMAGE_RANDOM",
       "Invalid part ID"},
      {"empty source part", "*PART\n\"empty\"\n2, 1\n*REMAP\n0\n2, 1, 1, 1, 1, 1\n", "*REMAP",
       "Empty part or part set"},
      {"unknown node", "*INITIAL_DISPLACEMENT\n0, 99, 1.0, 0.0, 0.0\n", "*INITIAL_DISPLACEMENT", "Invalid node ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const quentar_test::RunResult r = run_text(model + c.commands + "*TIME\n1e-9\n*END\n");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(std::string("Error in command ") + c.command), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
  }
}

}  // namespace
