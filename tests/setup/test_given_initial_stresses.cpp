// The stress an "*INITIAL_STATE" record, "*INITIAL_STRESS_FUNCTION" or
// "*INITIAL_STRESS_NODE" gives is the point's stress at time 0, whatever
// part of it the model takes from the strain or the volume: prestressed
// blocks of the main model families run through the executable, checked on
// the first element.out rows, on a confined block that holds its stress, on the
// release of a free block and its energy balance, on the warning of a
// model that takes its deviator from the deformation, and on the input
// errors of nodal stresses that can not be held.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/prestressed_block.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using namespace quentar_test;
class GivenInitialStress : public quentar_test::RunFolder {
 protected:
  quentar_test::RunResult run_text(const std::string& text, const std::string& folder = ".") const {
    std::filesystem::create_directories(folder_ / folder);
    std::ofstream(folder_ / folder / "deck.k") << text;
    return quentar_test::run_quentar("i=deck.k", folder_ / folder);
  }

  History history(const std::string& name) const {
    History h = quentar_test::read_history(folder_ / name);
    EXPECT_EQ(h.problems, "") << name;
    return h;
  }

  // The rows of time 0 of element 1 in the folder's element.out: all eight
  // points hold the stress s.
  void expect_first_rows_hold(const std::string& folder, const Stress& s) const {
    const History h = history(folder + "/element.out");
    const int sxx = h.column("Stress XX");
    int rows = 0;
    for (const auto& row : h.rows_of("Element id", 1)) {
      if (row[0] != 0.0) continue;
      ++rows;
      for (int i = 0; i < 6; ++i) EXPECT_NEAR(row[sxx + i], s[i], 1e-4 * 5e7) << "point " << row[2] << " " << i;
    }
    EXPECT_EQ(rows, 8);
  }
};

// Every point's first element.out row is the stress given, for models that
// take the pressure from the strain (elastic: the whole stress), from the
// volume of a linear hexahedron, or from an equation of state.
TEST_F(GivenInitialStress, FirstRowsHoldTheGivenStressForEveryModelFamily) {
  struct Case {
    const char* what;
    const std::string& material;
    int code;
    Stress stress;
  };
  const std::vector<Case> cases = {
      {"elastic, hydrostatic", kElastic, 1, kHydrostatic},
      {"elastic, uniaxial", kElastic, 1, kUniaxial},
      {"elastic, six components", kElastic, 1, kGeneral},
      {"Johnson-Cook, hydrostatic", kJohnsonCook, 2, kHydrostatic},
      {"Johnson-Cook, uniaxial", kJohnsonCook, 2, kUniaxial},
      {"Johnson-Cook, six components", kJohnsonCook, 2, kGeneral},
      {"Johnson-Cook with Gruneisen, hydrostatic", kJohnsonCookEos, 2, kHydrostatic},
      {"Johnson-Cook with Gruneisen, compressed", kJohnsonCookEos, 2, kCompressed},
      {"Johnson-Cook with Gruneisen, uniaxial", kJohnsonCookEos, 2, kUniaxial},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(++index);
    const quentar_test::RunResult r = run_text(prestressed_block(1, c.material, c.code, c.stress, 2e-6), folder);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Warning in command *INITIAL_STATE"), std::string::npos) << r.output;
    expect_first_rows_hold(folder, c.stress);
  }
}

// A stress given by functions of position is the point's stress at time 0
// too, its pressure included: the first element.out rows of a free block
// hold it, energy.out books its elastic energy V (p^2 / (2 K) + s':s' /
// (4 G)) at time 0, and the balance stays where the first step leaves it
// while the block is released.
TEST_F(GivenInitialStress, StressFunctionsGiveTheWholeStressOnEveryModelFamily) {
  struct Case {
    const char* what;
    const std::string& material;
    Stress stress;
  };
  const std::vector<Case> cases = {
      {"elastic, hydrostatic", kElastic, kHydrostatic},
      {"elastic, uniaxial", kElastic, kUniaxial},
      {"Johnson-Cook, hydrostatic", kJohnsonCook, kHydrostatic},
      {"Johnson-Cook, uniaxial", kJohnsonCook, kUniaxial},
  };
  constexpr double kShear = 124.0e9 / (2.0 * 1.34);
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "case" + std::to_string(++index);
    const quentar_test::RunResult r = run_text(function_stressed_block(2, c.material, c.stress, 1e-5), folder);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Warning in command *INITIAL_STRESS_FUNCTION"), std::string::npos) << r.output;
    expect_first_rows_hold(folder, c.stress);

    const double p = -(c.stress[0] + c.stress[1] + c.stress[2]) / 3.0;
    double deviator = 0.0;
    for (int i = 0; i < 6; ++i) deviator += (i < 3 ? 1.0 : 2.0) * std::pow(c.stress[i] + (i < 3 ? p : 0.0), 2);
    const double stored = kEdge * kEdge * kEdge * (p * p / (2.0 * kBulk) + deviator / (4.0 * kShear));
    const History e = history(folder + "/energy.out");
    const int elastic = e.column("Internal - elastic energy"), balance = e.column("Energy balance");
    ASSERT_GT(e.rows.size(), 10u);
    EXPECT_NEAR(e.rows.front()[elastic], stored, 1e-3 * stored);
    double lowest = HUGE_VAL;
    for (std::size_t k = 1; k < e.rows.size(); ++k) {
      lowest = std::min(lowest, e.rows[k][elastic]);
      EXPECT_NEAR(e.rows[k][balance], e.rows[1][balance], 0.01 * stored) << "t = " << e.rows[k][0];
    }
    // The free block is released: its elastic energy falls.
    EXPECT_LT(lowest, 0.8 * stored);
  }
}

// A confined block (every node held) keeps its hydrostatic stress in every
// step; a free one is released: its mean stress swings through zero, the
// elastic energy sigma^2 V / (2 K) booked at time 0 turns into motion and
// back, and the energy balance keeps the value of its first row.
TEST_F(GivenInitialStress, ConfinedBlockHoldsItsStressAndAFreeBlockReleasesIt) {
  const double stored = 5e7 * 5e7 * kEdge * kEdge * kEdge / (2.0 * kBulk);
  {
    const quentar_test::RunResult r =
        run_text(prestressed_block(2, kJohnsonCook, 2, kHydrostatic, 1e-5, "*BC_MOTION\n6, 1, 7\n"), "held");
    ASSERT_EQ(r.status, 0) << r.output;
    const History h = history("held/element.out");
    const int sxx = h.column("Stress XX");
    const auto rows = h.rows_of("Element id", 1);
    ASSERT_GE(rows.size(), 8u * 8);
    for (const auto& row : rows)
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(row[sxx + i], 5e7, 1e-4 * 5e7) << "t = " << row[0];
    const History e = history("held/energy.out");
    const int elastic = e.column("Internal - elastic energy"), balance = e.column("Energy balance");
    for (const auto& row : e.rows) {
      EXPECT_NEAR(row[elastic], stored, 1e-3 * stored) << "t = " << row[0];
      EXPECT_NEAR(row[balance], e.rows.front()[balance], 1e-3 * stored) << "t = " << row[0];
    }
  }
  const quentar_test::RunResult r = run_text(prestressed_block(3, kJohnsonCook, 2, kHydrostatic, 2e-5), "free");
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = history("free/element.out");
  const int sxx = h.column("Stress XX");
  double lowest = HUGE_VAL;
  for (const auto& row : h.rows_of("Element id", 1)) lowest = std::min(lowest, row[sxx]);
  EXPECT_LT(lowest, -0.2 * 5e7);
  const History e = history("free/energy.out");
  const int elastic = e.column("Internal - elastic energy"), balance = e.column("Energy balance");
  const int kinetic = e.column("Kinetic  - physical energy of deformable bodies");
  ASSERT_GT(e.rows.size(), 20u);
  EXPECT_NEAR(e.rows.front()[elastic], stored, 1e-3 * stored);
  double fastest = 0.0;
  for (const auto& row : e.rows) {
    fastest = std::max(fastest, row[kinetic]);
    EXPECT_NEAR(row[balance], e.rows.front()[balance], 0.01 * stored) << "t = " << row[0];
  }
  EXPECT_GT(fastest, 0.25 * stored);
}

// The held stress is state like any other: a confined block whose pressure
// comes from its equation of state, exported at 10 us and continued from
// the exported files, starts the continued run with the same stress.
TEST_F(GivenInitialStress, ExportedStateContinuesWithTheHeldStress) {
  std::string deck = prestressed_block(2, kJohnsonCookEos, 2, kCompressed, 2e-5, "*BC_MOTION\n6, 1, 7\n");
  const std::string output = "*OUTPUT\n2e-05, 4e-07\n";
  ASSERT_NE(deck.find(output), std::string::npos);
  deck.replace(deck.find(output), output.size(),
               "*OUTPUT\n2e-05, 4e-07, 1e-05\n0, 0, 0, 0, 2\n*OUTPUT_STATE\n100, 0\n");
  ASSERT_EQ(run_text(deck).status, 0);
  std::filesystem::create_directories(folder_ / "again");
  for (const char* name : {"quentar_state1.k", "quentar_state1.bin", "quentar_state_velo1.bin"})
    std::filesystem::copy_file(folder_ / name, folder_ / "again" / name);
  const quentar_test::RunResult r =
      run_text("*UNIT_SYSTEM\nSI\n*INCLUDE\nquentar_state1.k\n*PART\n1, 1\n" + kJohnsonCookEos +
                   "*BC_MOTION\n6, 1, 7\n*OUTPUT\n1e-5, 2e-7\n*OUTPUT_ELEMENT\n4, 1\n*TIME\n5e-6\n*END\n",
               "again");
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = history("again/element.out");
  const int sxx = h.column("Stress XX");
  const auto rows = h.rows_of("Element id", 1);
  ASSERT_GE(rows.size(), 16u);
  for (const auto& row : rows)
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(row[sxx + i], -5e7, 1e-4 * 5e7) << "t = " << row[0];
}

// A tetrahedron accumulates its strain from increments: the given stress
// is held through the strain stored with it, held still in every step, and
// that strain is the elastic strain of the stress.
TEST_F(GivenInitialStress, TetrahedronHoldsItsStressThroughItsStrain) {
  const std::string deck =
      "*UNIT_SYSTEM\nSI\n*NODE\n1, 0, 0, 0\n2, 0.01, 0, 0\n3, 0, 0.01, 0\n4, 0, 0, 0.01\n"
      "*ELEMENT_LTET\n1, 1, 1, 2, 3, 4\n*PART\n1, 1\n" +
      kJohnsonCook +
      "*INITIAL_STATE\n1, 1, 1, 2, 1.6666667e-7, 0\n1.0, 0.0, 0.0\n0.0, 1.0, 0.0\n0.0, 0.0, 1.0\n"
      "5e7, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0, 0, 0\n0, 0, 0, 0, 0, 0, 0, 0\n"
      "0, 0, 0, 0, 0, 0, 0, 0\n*BC_MOTION\n6, 1, 7\n*OUTPUT\n1e-5, 2e-7\n*OUTPUT_ELEMENT\n4, 1\n"
      "*TIME\n5e-6\n*END\n";
  const quentar_test::RunResult r = run_text(deck);
  ASSERT_EQ(r.status, 0) << r.output;
  const History h = history("element.out");
  const int sxx = h.column("Stress XX"), exx = h.column("Strain XX");
  const auto rows = h.rows_of("Element id", 1);
  ASSERT_GE(rows.size(), 2u);
  for (const auto& row : rows) {
    EXPECT_NEAR(row[sxx], 5e7, 1e-4 * 5e7) << "t = " << row[0];
    EXPECT_NEAR(row[sxx + 1], 0.0, 1e-4 * 5e7) << "t = " << row[0];
    // The volumetric strain of the mean stress: (5e7 / 3) / K.
    EXPECT_NEAR(row[exx] + row[exx + 1] + row[exx + 2], 5e7 / 3.0 / kBulk, 1e-3 * 5e7 / 3.0 / kBulk);
  }
}

// A rubber takes its deviator from the deformation: the pressure of a
// uniaxial stress is held, its deviator cannot be, and the set-up says so
// naming the command that gave the stress, its line and the material.
TEST_F(GivenInitialStress, ModelThatTakesTheDeviatorFromTheDeformationIsNamed) {
  const struct {
    const char* command;
    std::string deck;
  } cases[] = {{"INITIAL_STATE", prestressed_block(1, kMooneyRivlin, 28, kUniaxial, 1e-6)},
               {"INITIAL_STRESS_FUNCTION", function_stressed_block(1, kMooneyRivlin, kUniaxial, 1e-6)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string folder = c.command;
    const quentar_test::RunResult r = run_text(c.deck, folder);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Warning in command *" + std::string(c.command) + " at line "), std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("can not be held by material 1 (Mooney-Rivlin)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("(8 points alike)"), std::string::npos) << r.output;
    const History h = history(folder + "/element.out");
    const int sxx = h.column("Stress XX");
    const auto first = h.rows_of("Element id", 1).front();
    EXPECT_NEAR((first[sxx] + first[sxx + 1] + first[sxx + 2]) / 3.0, 5e7 / 3.0, 1e-4 * 5e7);
    std::ifstream err(folder_ / folder / "quentar.err");
    const std::string records((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(records.find("#W#" + std::string(c.command) + "#"), std::string::npos) << records;
  }
}

}  // namespace

namespace {

using namespace quentar_test;

// Stresses given at nodes are fitted like the others: a free block of
// every model family that keeps a stress starts with the nodal shear at
// every point, energy.out books tau^2 V / (2 G) at time 0, and the balance
// keeps the value of its first row while the block is released.
TEST_F(GivenInitialStress, NodalStressIsHeldByEveryModelThatKeepsAStress) {
  const struct {
    const char* what;
    const std::string& material;
  } cases[] = {{"metal", kMetal}, {"Johnson-Cook", kJohnsonCook}, {"elastic", kElastic}};
  constexpr double kShear = 124.0e9 / (2.0 * 1.34);
  const double stored = kShearXY[3] * kShearXY[3] * kEdge * kEdge * kEdge / (2.0 * kShear);
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = "nodal" + std::to_string(++index);
    const quentar_test::RunResult r = run_text(node_stressed_block(2, c.material, kShearXY, 1e-5), folder);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Warning"), std::string::npos) << r.output;
    expect_first_rows_hold(folder, kShearXY);
    const History e = history(folder + "/energy.out");
    const int elastic = e.column("Internal - elastic energy"), balance = e.column("Energy balance");
    ASSERT_GT(e.rows.size(), 10u);
    EXPECT_NEAR(e.rows.front()[elastic], stored, 1e-3 * stored);
    double lowest = HUGE_VAL;
    for (const auto& row : e.rows) {
      lowest = std::min(lowest, row[elastic]);
      EXPECT_NEAR(row[balance], e.rows.front()[balance], 0.01 * stored) << "t = " << row[0];
    }
    EXPECT_LT(lowest, 0.8 * stored);
  }
}

// A nodal stress that would reach no point, or that the element's model
// can not hold, ends the run with an input error at its line (and field).
TEST_F(GivenInitialStress, NodalStressThatCanNotBeHeldIsAnInputError) {
  const std::string spare_node = "*NODE\n99, 0.5, 0.5, 0.5\n";
  auto replaced = [](std::string deck, const std::string& from, const std::string& to) {
    EXPECT_NE(deck.find(from), std::string::npos) << from;
    return deck.replace(deck.find(from), from.size(), to);
  };
  const struct {
    const char* what;
    std::string deck;
    std::string message;
  } cases[] = {
      {"rigid material", node_stressed_block(1, kRigid, kShearXY, 1e-6),
       "at line 20,1 in file deck.k\n Initial stress the element's material can not hold: part 1, material 1 (rigid)\n"},
      {"rubber, uniaxial", node_stressed_block(1, kMooneyRivlin, kUniaxial, 1e-6),
       "at line 21,1 in file deck.k\n Initial stress the element's material can not hold: part 1, material 1 "
       "(Mooney-Rivlin): stress"},
      {"node given twice", node_stressed_block(1, kJohnsonCook, kShearXY, 1e-6, "", "3, 0, 0, 0, 1e7, 0, 0\n"),
       "at line 30,1 in file deck.k\n Node given more than once; node (3)"},
      {"node of no solid element",
       node_stressed_block(1, kJohnsonCook, kShearXY, 1e-6, spare_node, "99, 0, 0, 0, 1e7, 0, 0\n"),
       "at line 30,1 in file deck.k\n Node is a corner of no solid element whose corner nodes all have a value; node (99)"},
      {"product not finite", replaced(node_stressed_block(1, kJohnsonCook, kShearXY, 1e-6), "1.0\n1, 0, 0, 0, 20000000",
                                      "1e300\n1, 0, 0, 0, 1e10"),
       "at line 22,5 in file deck.k\n Value is not a finite number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const quentar_test::RunResult r = run_text(c.deck, c.what);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("Error in command *INITIAL_STRESS_VADADIZ at line "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    std::ifstream err(folder_ / c.what / "quentar.err");
    const std::string records((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(records.find("#E#INITIAL_STRESS_VADADIZ#"), std::string::npos) << records;
  }
}

}  // namespace
