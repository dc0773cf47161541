// The orthotropic, composite and cable materials run through the executable:
// cubes pulled along x whose stresses in element.out follow each model's
// stiffness and strengths, a clamped composite plate hit across its
// thickness that keeps its energy balance, and the set-up and run-time stops
// of these materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/history_file.h"
#include "tests/support/quentar_run.h"

namespace {

using quentar_test::History;
using quentar_test::read_history;

class CompositeDeck : public quentar_test::RunFolder {
 protected:
  History run_history(const std::string& deck, const std::string& file = "element.out") {
    run_to_end("i='" + quentar_test::deck_path("composite", deck) + "'");
    History h = read_history(folder_ / file);
    EXPECT_EQ(h.problems, "");
    return h;
  }

  // Runs a deck that must end with a non-zero status; its console output.
  std::string run_failing(const std::string& deck) const {
    const quentar_test::RunResult r = run_deck("composite", deck);
    EXPECT_NE(r.status, 0) << r.output;
    return r.output;
  }

  // The value of the first report line of a label after the line of a
  // material title.
  std::string report_value(const std::string& title, const std::string& label) const {
    const std::string text = file("quentar.info");
    const std::size_t from = text.find("  TITLE                       " + title + "\n");
    if (from == std::string::npos) return "(missing " + title + ")";
    const std::string key = "\n  " + label + "  ";
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) return "(missing " + label + ")";
    const std::size_t end = text.find('\n', at + 1);
    std::string value = text.substr(at + key.size(), end - at - key.size());
    value.erase(0, value.find_first_not_of(' '));
    return value;
  }

  // Rows of one element after the velocity ramp (0.5 us), mean over its
  // points: time, Stress XX, Strain XX.
  static std::vector<std::array<double, 3>> axial(const History& h, int element) {
    const int sxx = h.column("Stress XX"), exx = h.column("Strain XX");
    std::vector<std::array<double, 3>> out;
    for (const auto& r : h.rows_of("Element id", element)) {
      if (r[0] < 1e-6) continue;
      if (!out.empty() && out.back()[0] == r[0]) {
        out.back()[1] += r[sxx] / 8.0;
        out.back()[2] += r[exx] / 8.0;
      } else {
        out.push_back({r[0], r[sxx] / 8.0, r[exx] / 8.0});
      }
    }
    return out;
  }
};

}  // namespace

// Cube 1 (fibres along x) is a bar of E1 up to Xt = 300 MPa and keeps a
// tenth of its stress after the fibre tension failure; cube 2 (fibres at 30
// degrees) is a bar of the rotated modulus 1 / Ex = c^4 / E1 + s^4 / E2 +
// c^2 s^2 (1 / G12 - 2 nu12 / E1).
TEST_F(CompositeDeck, OrthotropicCubesFollowTheirStiffnessAndFailInFibreTension) {
  const History h = run_history("orthotropic_tension.k");
  int before = 0, after = 0;
  for (const auto& [t, s, e] : axial(h, 1)) {
    if (100e9 * e < 0.98 * 300e6) {
      EXPECT_NEAR(s, 100e9 * e, 0.02 * 100e9 * e) << "t = " << t;
      ++before;
    } else if (100e9 * e > 1.02 * 300e6) {
      EXPECT_NEAR(s, 0.1 * 100e9 * e, 0.02 * 100e9 * e) << "t = " << t;
      ++after;
    }
  }
  EXPECT_GE(before, 5);
  EXPECT_GE(after, 5);

  const double c2 = 0.75, s2 = 0.25;
  const double Ex = 1.0 / (c2 * c2 / 100e9 + s2 * s2 / 10e9 + c2 * s2 * (1.0 / 5e9 - 0.6 / 100e9));
  // The rotated cube rings a little about the line: the slope through all
  // rows after the ramp.
  double se = 0.0, ee = 0.0;
  const auto rows = axial(h, 2);
  for (const auto& [t, s, e] : rows) {
    se += s * e;
    ee += e * e;
  }
  ASSERT_GE(rows.size(), 15u);
  EXPECT_NEAR(se / ee, Ex, 0.02 * Ex);
}

// The unidirectional cube peaks at its fibre strength Sat = 300 MPa and the
// woven cube, pulled along its axis b, at Sbt = 100 MPa; both then soften.
TEST_F(CompositeDeck, CompositeCubesPeakAtTheirStrengthsAndSoften) {
  const History h = run_history("composite_tension.k");
  struct Case {
    int element;
    double modulus, strength;
  };
  for (const Case& c : {Case{1, 100e9, 300e6}, Case{2, 20e9, 100e6}}) {
    const auto rows = axial(h, c.element);
    ASSERT_GE(rows.size(), 40u);
    double peak = 0.0;
    for (const auto& [t, s, e] : rows) {
      peak = std::max(peak, s);
      if (c.modulus * e < 0.95 * c.strength) {
        EXPECT_NEAR(s, c.modulus * e, 0.02 * c.modulus * e) << "t = " << t;
      }
    }
    EXPECT_GT(peak, 0.97 * c.strength) << c.element;
    EXPECT_LT(peak, 1.15 * c.strength) << c.element;
    EXPECT_LT(rows.back()[1], 0.3 * peak) << c.element;
  }
}

// Fibres along x built by the material from its direction and angle: the
// pulled cube peaks at xt = 300 MPa, the pushed one at xc = 200 MPa.
TEST_F(CompositeDeck, CompositeDamageCubesPeakAtTheirFibreStrengths) {
  const History h = run_history("composite_damage_tension_compression.k");
  struct Case {
    int element;
    double sign, strength;
  };
  for (const Case& c : {Case{1, 1.0, 300e6}, Case{2, -1.0, 200e6}}) {
    const auto rows = axial(h, c.element);
    ASSERT_GE(rows.size(), 10u);
    double peak = 0.0;
    for (const auto& [t, s, e] : rows) {
      peak = std::max(peak, c.sign * s);
      if (100e9 * c.sign * e < 0.95 * c.strength) {
        EXPECT_NEAR(s, 100e9 * e, 0.02 * 100e9 * c.sign * e) << "t = " << t;
      }
    }
    EXPECT_GT(peak, 0.97 * c.strength) << c.element;
    EXPECT_LT(peak, 1.1 * c.strength) << c.element;
    EXPECT_LT(c.sign * rows.back()[1], 0.9 * peak) << c.element;
  }
}

// A bar of E1 up to the ply strain limit, then a hydrostatic stress only.
TEST_F(CompositeDeck, MultilayerCubeLosesItsStiffnessAtThePlyStrainLimit) {
  const History h = run_history("multilayer_tension.k");
  const int sxx = h.column("Stress XX"), exx = h.column("Strain XX");
  int before = 0, after = 0;
  for (const auto& r : h.rows_of("Element id", 1)) {
    if (r[0] < 1e-6) continue;
    if (r[exx] < 0.98 * 0.003) {
      EXPECT_NEAR(r[sxx], 100e9 * r[exx], 0.02 * 100e9 * r[exx]) << "t = " << r[0];
      ++before;
    } else if (r[exx] > 1.02 * 0.003) {
      EXPECT_NEAR(r[sxx + 1], r[sxx], 1e-9 * 100e9 * r[exx] + 1.0) << "t = " << r[0];
      EXPECT_NEAR(r[sxx + 2], r[sxx], 1e-9 * 100e9 * r[exx] + 1.0) << "t = " << r[0];
      EXPECT_LT(std::fabs(r[sxx]), 0.1 * 100e9 * r[exx]) << "t = " << r[0];
      ++after;
    }
  }
  EXPECT_GE(before, 8 * 4);
  EXPECT_GE(after, 8 * 4);
}

// Pulled, the fibres carry (Ef2 e + Ef) e with e the log strain; pushed, only
// the 1 MPa matrix is left.
TEST_F(CompositeDeck, CableCarriesTensionOnly) {
  const History h = run_history("cable_tension_compression.k");
  const auto pulled = axial(h, 1), pushed = axial(h, 2);
  ASSERT_GE(pulled.size(), 4u);
  ASSERT_GE(pushed.size(), 4u);
  for (const auto& [t, s, e] : pulled) {
    const double fibre = (10e9 * e + 1e9) * e;
    EXPECT_NEAR(s, fibre, 0.02 * fibre) << "t = " << t;
  }
  for (const auto& [t, s, e] : pushed) {
    EXPECT_LT(e, 0.0);
    EXPECT_LT(std::fabs(s), 3.0 * 1e6 * std::fabs(e)) << "t = " << t;
  }
}

// The clamped plate turns most of its impact energy into deformation and
// damage; the energy balance stays within 5 % of the impact energy.
TEST_F(CompositeDeck, CompositePlateImpactKeepsItsEnergyBalance) {
  const History energy = run_history("composite_plate_impact.k", "energy.out");
  const int ek = energy.column("Kinetic  - physical energy of deformable bodies");
  const int ee = energy.column("Internal - elastic energy");
  const int eb = energy.column("Energy balance");
  ASSERT_GE(energy.rows.size(), 60u);
  const double impact = energy.rows.front()[ek];
  // 50 free nodes of 4 mm^2 x 1 mm at 1600 kg/m^3 (lumped: the inner nodes
  // of a 6 x 6 x 1 grid carry a quarter of four elements each).
  EXPECT_NEAR(impact, 0.5 * 50 * (1600.0 * 4e-6 * 1e-3 / 2.0) * 900.0, 1e-3 * impact);
  double deformed = 0.0;
  for (const auto& r : energy.rows) {
    EXPECT_NEAR(r[eb], impact, 0.05 * impact) << "t = " << r[0];
    deformed = std::max(deformed, r[ee]);
  }
  EXPECT_GT(deformed, 0.1 * impact);
  EXPECT_GE(energy.rows.back()[0], 20e-6 - 3e-7);
}

TEST_F(CompositeDeck, OrthotropicWithoutMaterialDirectionsEndsAtSetUp) {
  const std::string out = run_failing("orthotropic_no_directions.k");
  EXPECT_NE(out.find(" Error: No material directions defined for orthotropic material"), std::string::npos) << out;
  EXPECT_EQ(out.find("Termination at time"), std::string::npos) << out;

  const std::string zero_e2 = run_failing("orthotropic_zero_e2.k");
  EXPECT_NE(zero_e2.find(" Value must be larger than 0"), std::string::npos) << zero_e2;
  EXPECT_EQ(zero_e2.find("Termination at time"), std::string::npos) << zero_e2;
}

// An unstable stiffness in the middle of the run: the reason first, then the
// results of the step, and a non-zero status.
TEST_F(CompositeDeck, UnstableWovenCompositeStopsWithItsReasonAndResults) {
  const std::string out = run_failing("woven_unstable.k");
  const std::size_t reason = out.find(" Thermodynamically Unstable Material\n C11= ");
  ASSERT_NE(reason, std::string::npos) << out;
  EXPECT_EQ(out.find(" Thermodynamically Unstable Material", reason + 1), std::string::npos) << "printed once";
  EXPECT_NE(out.find(" C33= "), std::string::npos);
  EXPECT_GT(out.find("Termination at time"), reason) << out;
  const History h = read_history(folder_ / "element.out");
  EXPECT_EQ(h.problems, "");
  EXPECT_GE(h.rows.size(), 16u);
}

TEST_F(CompositeDeck, LayoutsReportTheirSlotsAndFabricChecksItsFillFractions) {
  run_history("composite_layouts.k");
  EXPECT_EQ(report_value("laminate", "eps_t"), "0.02");  // |slot 12|
  EXPECT_EQ(report_value("laminate", "eps_c"), "-0.015");  // -|slot 13|
  EXPECT_EQ(report_value("laminate", "erode"), "1");
  EXPECT_EQ(report_value("laminate", "dir2"), "90.");  // degrees in the report
  EXPECT_EQ(report_value("core", "Glue stiffness"), "2.0000E+09");
  EXPECT_EQ(report_value("core", "s_max"), "0.");
  EXPECT_EQ(report_value("damage", "zc"), "2.5000E+08");
  EXPECT_EQ(report_value("damage", "alpha"), "0.");
  EXPECT_EQ(report_value("fabric", "eps_f0"), "1.0000E+20");  // 0 is unset
  EXPECT_EQ(report_value("fabric", "ang_2"), "90.");
  EXPECT_EQ(report_value("fabric", "vf_2"), "0.3");

  const std::string out = run_failing("fabric_overfilled.k");
  EXPECT_NE(out.find(" Sum of fiber fill fractions must not be larger than 1"), std::string::npos) << out;
  EXPECT_EQ(out.find("Termination at time"), std::string::npos) << out;
}
