// The advanced metal models run through the executable: a cube pulled at a
// constant rate, whose axial stress in element.out follows the flow stress
// of its model at the plastic strain of the same row.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "tests/support/history_file.h"
#include "core/mesh/material_codes.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class MetalDeck : public quentar_test::RunFolder {
 protected:
  // Runs a deck of tests/decks/metal and returns element.out.
  History run_element_history(const std::string& deck) {
    run_to_end("i='" + quentar_test::deck_path("metal", deck) + "'");
    History h = read_history(folder_ / "element.out");
    EXPECT_EQ(h.problems, "");
    return h;
  }

  // Compares Stress XX of every point row after the velocity ramp (5 us)
  // with the flow stress at the row's plastic strain and log strain; returns
  // the number of rows compared.
  static int compare_axial_stress(const History& h, double from_strain,
                                  const std::function<double(double ep, double exx)>& flow, double tolerance) {
    const int sxx = h.column("Stress XX"), exx = h.column("Strain XX"), ep = h.column("Plastic strain");
    int compared = 0;
    for (const auto& r : h.rows) {
      if (r[0] < 1.0e-5 || r[ep] < from_strain) continue;
      const double expected = flow(r[ep], r[exx]);
      EXPECT_NEAR(r[sxx], expected, tolerance * expected) << "t = " << r[0] << ", ep = " << r[ep];
      ++compared;
    }
    return compared;
  }
};

}  // namespace

// OFHC copper at 300 K pulled at 1 m/s over 1 mm: rate 1 / current length.
TEST_F(MetalDeck, ZerilliArmstrongCubeFollowsTheCopperFlowStress) {
  const History h = run_element_history("za_tension.k");
  const int compared = compare_axial_stress(
      h, 0.01,
      [](double ep, double exx) {
        const double rate = 1.0 / (1.0e-3 * std::exp(exx));
        return 65.0e6 + 890.0e6 * std::sqrt(ep) * std::exp(-(0.0028 - 0.000115 * std::log(rate)) * 300.0);
      },
      0.01);
  EXPECT_GE(compared, 8 * 15);
}

// Johnson-Cook points pulled far below the reference rate flow at A from the
// start: the first step, in which nothing has moved, gives the rate filter no
// rate (the rounding of its zero increment over the start step 1e-20 once
// raised the flow stress of some points fourfold).
TEST_F(MetalDeck, JohnsonCookRateFactorStartsFromTheTrueRate) {
  for (const char* deck : {"jc_first_step_rate.k", "jc_field_first_step_rate.k"}) {
    SCOPED_TRACE(deck);
    const History h = run_element_history(deck);
    const int sxx = h.column("Stress XX");
    int compared = 0;
    for (const auto& r : h.rows) {
      if (r[0] <= 0.0) continue;
      const double* s = &r[sxx];
      const double mises = std::sqrt(0.5 * ((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) +
                                            (s[2] - s[0]) * (s[2] - s[0])) +
                                     3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
      EXPECT_NEAR(mises, 1.0e4, 20.0) << "t = " << r[0];
      ++compared;
    }
    EXPECT_GE(compared, 8 * 10);
  }
}

// Power-law steel with the rate-dependent return at the current rate.
TEST_F(MetalDeck, HssCubeFollowsTheRateFactorOfItsReturn) {
  const History h = run_element_history("hss_tension.k");
  const int compared = compare_axial_stress(
      h, 0.01,
      [](double ep, double exx) {
        const double rate = 1.0 / (1.0e-3 * std::exp(exx));
        return (3.0e8 + 4.0e8 * std::pow(ep, 0.3)) * std::pow(1.0 + rate / 10.0, 0.05);
      },
      0.01);
  EXPECT_GE(compared, 8 * 15);
}

// Forming plasticity in uniaxial stress: the yield curve itself.
TEST_F(MetalDeck, FormingCubeFollowsItsYieldCurve) {
  const History h = run_element_history("forming_tension.k");
  const int compared =
      compare_axial_stress(h, 0.03, [](double ep, double) { return 3.0e8 + 2.0e8 * ep; }, 0.01);
  EXPECT_GE(compared, 8 * 15);
}

// Forming with R-values: the flow curve in the rolling direction, and a
// width strain about R00 = 2 times the thickness strain (the flow direction
// is taken at the trial stress, so a step of about 2.5e-4 strain leaves the
// ratio a few per cent high).
TEST_F(MetalDeck, FormingWithRValuesCubeNarrowsMoreThanItThins) {
  const History h = run_element_history("forming_r_tension.k");
  const int compared =
      compare_axial_stress(h, 0.03, [](double ep, double) { return 3.0e8 + 2.0e8 * ep; }, 0.01);
  EXPECT_GE(compared, 8 * 15);
  const int eyy = h.column("Strain YY"), ezz = h.column("Strain ZZ"), ep = h.column("Plastic strain");
  int ratios = 0;
  for (const auto& r : h.rows) {
    if (r[ep] < 0.03) continue;
    EXPECT_NEAR(r[eyy] / r[ezz], 2.0, 0.12) << "t = " << r[0];
    ++ratios;
  }
  EXPECT_GE(ratios, 8 * 10);
}

// Two Voce terms: 200 MPa + 100 MPa (1 - exp(-20 ep)) + 50 MPa (1 - exp(-2 ep)).
TEST_F(MetalDeck, ViscoPlasticCubeFollowsTheVoceLaw) {
  const History h = run_element_history("visco_plastic_tension.k");
  const int compared = compare_axial_stress(
      h, 0.03,
      [](double ep, double) { return 2.0e8 + 1.0e8 * (1 - std::exp(-20.0 * ep)) + 5.0e7 * (1 - std::exp(-2.0 * ep)); },
      0.01);
  EXPECT_GE(compared, 8 * 15);
}

// Linear creep: the axial stress is c1 times the current strain rate.
TEST_F(MetalDeck, CreepCubeFollowsTheCreepLaw) {
  const History h = run_element_history("creep_tension.k");
  const int compared =
      compare_axial_stress(h, 0.0, [](double, double exx) { return 2.0e5 / (1.0e-3 * std::exp(exx)); }, 0.01);
  EXPECT_GE(compared, 8 * 15);
}

// Field Johnson-Cook: each point's von Mises stress follows its own A (the
// field function of its initial x) plus B sqrt(ep). Points 1, 4, 5 and 8 of
// the hexahedron lie at x = (1 - 1/sqrt(3)) / 2 mm, the others at
// (1 + 1/sqrt(3)) / 2 mm.
TEST_F(MetalDeck, FieldJohnsonCookPointsFollowTheirOwnYieldStress) {
  const History h = run_element_history("jc_field_tension.k");
  const int sxx = h.column("Stress XX"), ep = h.column("Plastic strain"), ip = h.column("Integration point id");
  int compared = 0;
  for (const auto& r : h.rows) {
    if (r[ep] < 0.02) continue;
    const double* s = &r[sxx];
    const double vm = std::sqrt(0.5 * ((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) +
                                       (s[2] - s[0]) * (s[2] - s[0])) +
                                3.0 * (s[3] * s[3] + s[4] * s[4] + s[5] * s[5]));
    const int point = static_cast<int>(r[ip]);
    const bool low = point == 1 || point == 4 || point == 5 || point == 8;
    const double x = 0.5e-3 * (1.0 + (low ? -1.0 : 1.0) / std::sqrt(3.0));
    const double expected = 3.0e8 * (1.0 + 500.0 * x) + 2.0e8 * std::sqrt(r[ep]);
    EXPECT_NEAR(vm, expected, 0.01 * expected) << "t = " << r[0] << ", point " << point;
    ++compared;
  }
  EXPECT_GE(compared, 8 * 15);
}

// A field function that gives a negative Young's modulus at some points
// ends the run where the points are initialised, with the message the
// constants get at set-up, and no step is taken.
TEST_F(MetalDeck, FieldJohnsonCookRefusesANegativeModulusFromItsFieldFunction) {
  const quentar_test::RunResult r = run_deck("metal", "jc_field_negative_modulus_field.k");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find(" Error in command *MAT_JC_FIELD\n Invalid Young's modulus"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Termination at time"), std::string::npos) << r.output;
  EXPECT_NE(file("quentar.err").find("#E#MAT_JC_FIELD#"), std::string::npos);
}

// Two-phase steel above the martensite start: the mixture of the phase flow
// stresses at the mixture plastic strain.
TEST_F(MetalDeck, TripCubeFollowsTheMixtureOfItsPhases) {
  const History h = run_element_history("trip_tension.k");
  auto phase = [](double s0, double ss, double k, double ep) {
    return std::sqrt(ss * ss - (ss * ss - s0 * s0) * std::exp(-k * ep));
  };
  const int compared = compare_axial_stress(
      h, 0.02,
      [&](double ep, double) { return 0.8 * phase(2.0e8, 5.0e8, 10.0, ep) + 0.2 * phase(1.0e9, 1.5e9, 5.0, ep); },
      0.01);
  EXPECT_GE(compared, 8 * 15);
}

// Dislocation density with storage and dynamic recovery only.
TEST_F(MetalDeck, TarnvelCubeFollowsTheTaylorStressOfItsDensity) {
  const History h = run_element_history("tarnvel_tension.k");
  const double G = 2.1e11 / 2.6, rho0 = 1.0e12, rho_s = 3.0 / (1.0e-5 * 2.5e-10 * 10.0);
  const int compared = compare_axial_stress(
      h, 0.03,
      [&](double ep, double) {
        return 5.0e7 + 0.3 * 3.0 * G * 2.5e-10 * std::sqrt(rho_s - (rho_s - rho0) * std::exp(-10.0 * ep));
      },
      0.01);
  EXPECT_GE(compared, 8 * 15);
}

// Taylor impact of the rod of examples/taylor_impact.k with each isotropic
// model: the energy balance holds within 3 % of the initial kinetic energy
// (the impact face, held by the wall's symmetry plane, starts at rest: about
// 2 % less than the rod's 46.06 J), most of the kinetic
// energy has become plastic work and the rod is shortened.
// The decks run on the rod of taylor_mesh_coarse.k (104 elements for 525,
// the same mass and the same share of it in the impact face) with a history
// row every 0.25 us, and stop after 40 us, when every model's rod but the
// dislocation-density one has lost more than 70 % of its kinetic energy (the
// creeping rod, the slowest, keeps 26 %); that rod, of the lowest flow
// stress, runs the full 60 us (20 % left).
class MetalTaylorDeck : public quentar_test::RunFolder, public ::testing::WithParamInterface<const char*> {};

TEST_P(MetalTaylorDeck, ConservesEnergyAndShortensTheRod) {
  std::ifstream in(quentar_test::deck_path("metal", std::string("taylor_") + GetParam() + ".k"));
  std::stringstream deck;
  deck << in.rdbuf();
  std::string text = deck.str();
  const std::string end = std::string(GetParam()) == "tarnvel" ? "60.0e-6" : "40.0e-6";
  const std::pair<std::string, std::string> edits[] = {
      {"../../../examples/taylor_mesh.k", quentar_test::deck_path("metal", "taylor_mesh_coarse.k")},
      {"\n0, 751\n", "\n0, 183\n"},
      {"\n1.0, 0.5e-6\n", "\n1.0, 0.25e-6\n"},
      {"*TIME\n60.0e-6\n", "*TIME\n" + end + "\n"}};
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  std::ofstream(folder_ / "taylor.k") << text;
  run_to_end("i=taylor.k");
  const History energy = read_history(folder_ / "energy.out");
  ASSERT_GE(energy.rows.size(), 100u);
  const int eb = energy.column("Energy balance");
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const double initial = energy.rows.front()[eb];
  EXPECT_NEAR(initial, 0.98 * 46.06, 0.5);
  for (const auto& r : energy.rows) EXPECT_NEAR(r[eb], initial, 0.03 * initial) << "t = " << r[0];
  EXPECT_LT(energy.rows.back()[ek], 0.3 * initial);
  const History nodes = read_history(folder_ / "node.out");
  const auto top = nodes.rows_of("Node id", 183);
  ASSERT_FALSE(top.empty());
  const double length = top.back()[nodes.column("Z-coordinate")];
  EXPECT_GT(length, 0.5 * 25.4e-3);
  EXPECT_LT(length, 0.85 * 25.4e-3);
}

INSTANTIATE_TEST_SUITE_P(IsotropicModels, MetalTaylorDeck,
                         ::testing::Values("za", "hss", "visco_plastic", "creep", "jc_field", "trip", "tarnvel"));
