// The orthotropic, composite, fabric, sandwich-core and cable materials run
// through the executable: cubes pulled or pushed whose stresses in
// element.out follow each model's stiffness and strengths (computed from
// the strains of the same rows), erosion records, a clamped composite plate
// hit across its thickness that keeps its energy balance, and the set-up
// and run-time stops of these materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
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

  // Per row of an element: the stress and the strain (six components each).
  struct PointRow {
    double time;
    std::array<double, 6> stress, strain;
  };
  static std::vector<PointRow> point_rows(const History& h, int element) {
    const int sxx = h.column("Stress XX"), exx = h.column("Strain XX");
    std::vector<PointRow> out;
    for (const auto& r : h.rows_of("Element id", element)) {
      PointRow p{r[0], {}, {}};
      for (int j = 0; j < 6; ++j) {
        p.stress[static_cast<std::size_t>(j)] = r[static_cast<std::size_t>(sxx + j)];
        p.strain[static_cast<std::size_t>(j)] = r[static_cast<std::size_t>(exx + j)];
      }
      out.push_back(p);
    }
    return out;
  }

  // Normal stress component j of an isotropic elastic matrix (G, K) at the
  // total strain e.
  static double elastic_normal(const std::array<double, 6>& e, int j, double G, double K) {
    const double ev = e[0] + e[1] + e[2];
    return 2.0 * G * (e[static_cast<std::size_t>(j)] - ev / 3.0) + K * ev;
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

TEST_F(CompositeDeck, OrthotropicAndCompositeInputErrorsEndAtSetUp) {
  const std::string out = run_failing("orthotropic_no_directions.k");
  EXPECT_NE(out.find(" Error: No material directions defined for orthotropic material"), std::string::npos) << out;
  EXPECT_EQ(out.find("Termination at time"), std::string::npos) << out;

  // Zero values the models divide by, each reported at its field.
  struct Case {
    const char* deck;
    const char* at;
  };
  for (const Case c : {Case{"orthotropic_zero_e2.k", ""}, Case{"composite_damage_zero_strength.k", " at line 36,1 "},
                       Case{"orthotropic_2_zero_modulus.k", " at line 37,3 "}}) {
    const std::string zero = run_failing(c.deck);
    EXPECT_NE(zero.find(std::string(c.at) + "in file"), std::string::npos) << c.deck << "\n" << zero;
    EXPECT_NE(zero.find(" Value must be larger than 0"), std::string::npos) << c.deck << "\n" << zero;
    EXPECT_EQ(zero.find("Termination at time"), std::string::npos) << c.deck << "\n" << zero;
  }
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

// Flat bricks, half matrix (E 3 GPa, nu 0.3) and half fibre (100 GPa):
// brick 1 with its fibres along x carries the mixture until the fibre
// stress passes 500 MPa, then the matrix half alone; brick 2, its fibres
// turned 90 degrees in the largest face, only the matrix half.
TEST_F(CompositeDeck, FibreCompositeFollowsTheMixtureUntilItsFibresFail) {
  const History h = run_history("orthotropic_2_tension.k");
  const double G = 3e9 / 2.6, K = 3e9 / 1.2;
  int intact = 0, failed = 0;
  for (const PointRow& r : point_rows(h, 1)) {
    const double matrix = 0.5 * elastic_normal(r.strain, 0, G, K);
    const double fibre = 100e9 * (std::exp(r.strain[0]) - 1.0);
    if (r.time > 0.0 && fibre < 0.98 * 500e6) {
      EXPECT_NEAR(r.stress[0], matrix + 0.5 * fibre, 0.05 * (matrix + 0.5 * fibre)) << "t = " << r.time;
      ++intact;
    } else if (fibre > 1.04 * 500e6) {
      EXPECT_NEAR(r.stress[0], matrix, 0.01 * matrix) << "t = " << r.time;
      ++failed;
    }
  }
  EXPECT_GE(intact, 8 * 15);
  EXPECT_GE(failed, 8 * 5);
  for (const PointRow& r : point_rows(h, 2)) {
    const double matrix = 0.5 * elastic_normal(r.strain, 0, G, K);
    EXPECT_NEAR(r.stress[0], matrix, 1e-3 * std::fabs(matrix) + 1.0) << "t = " << r.time;
  }
  EXPECT_EQ(report_value("along x", "lcid"), "5");  // the user ID of the curve
  EXPECT_EQ(report_value("along y", "alpha"), "90.");
  EXPECT_EQ(report_value("along y", "erode"), "1");

}

// A fibre failure stress of 0 fails the fibres at their first tensile
// stress: brick 1, its fibres along the pull, carries its matrix half alone
// from the first step on, and the run keeps its energy balance.
TEST_F(CompositeDeck, FibreWithAZeroFailureStressFailsAtItsFirstTension) {
  const History h = run_history("orthotropic_2_zero_failure_stress.k");
  const double G = 3e9 / 2.6, K = 3e9 / 1.2;
  int rows = 0;
  for (const PointRow& r : point_rows(h, 1)) {
    if (!(r.time > 0.0)) continue;
    const double matrix = 0.5 * elastic_normal(r.strain, 0, G, K);
    EXPECT_NEAR(r.stress[0], matrix, 0.01 * std::fabs(matrix) + 1.0) << "t = " << r.time;
    ++rows;
  }
  EXPECT_GE(rows, 8 * 20);
  quentar_test::expect_energy_balance_within_work(folder_, 0.02);
}

// One fibre family along x (half the volume, 50 GPa, locking strain 0.2 %)
// in a 100 MPa matrix. Pulled, the fibres carry (e - 0.001) k above the
// locking strain until their damage starts at 1 %; the cube erodes with
// the material failure code once they have failed at 2 %. Pushed, the
// fibres carry no compression: the matrix alone.
TEST_F(CompositeDeck, FabricFibresCarryTensionOnlyAndTheCubeErodesWhenTheyFail) {
  const History h = run_history("fabric_tension_compression.k");
  const double Gm = 1e8 / (0.5 * 2.6), K = 1e8 / 1.2, k = 0.5 * 50e9;
  int pulled = 0;
  double last_time = 0.0;
  for (const PointRow& r : point_rows(h, 1)) {
    const double e = r.strain[0];
    const double matrix = elastic_normal(r.strain, 0, Gm, K);
    if (r.time > 0.0 && e > 0.002 && e < 0.0098) {
      const double expect = matrix + (e - 0.001) * k;
      EXPECT_NEAR(r.stress[0], expect, 0.02 * expect) << "t = " << r.time;
      ++pulled;
    }
    last_time = r.time;
  }
  EXPECT_GE(pulled, 8 * 5);
  int pushed = 0;
  for (const PointRow& r : point_rows(h, 2)) {
    const double matrix = elastic_normal(r.strain, 0, Gm, K);
    EXPECT_NEAR(r.stress[0], matrix, 1e-3 * std::fabs(matrix) + 1.0) << "t = " << r.time;
    if (r.strain[0] < -0.01) ++pushed;
  }
  EXPECT_GE(pushed, 8 * 5);

  // The erosion list: cube 1 (part 1) with code 4, nothing else.
  std::istringstream list(file("eroded_elements.info"));
  std::vector<std::array<double, 4>> records;
  std::string line;
  while (std::getline(list, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::array<double, 4> v{};
    std::istringstream fields(line);
    fields >> v[0] >> v[1] >> v[2] >> v[3];
    records.push_back(v);
  }
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][0], 1.0);
  EXPECT_EQ(records[0][1], 1.0);
  EXPECT_EQ(records[0][3], 4.0);
  EXPECT_GT(records[0][2], 3e-6);
  EXPECT_LT(records[0][2], last_time);
  // Eroded, its stress is gone.
  EXPECT_EQ(point_rows(h, 1).back().stress[0], 0.0);
}

// A sandwich core pulled along z past t_0: the in-plane damage that the
// element output shows grows with the largest principal strain,
// D = (e - t_0) / (t_max - t_0), up to 1.
TEST_F(CompositeDeck, SandwichCoreDamageShowsInTheElementOutput) {
  const History h = run_history("hybrix_damage.k");
  const int ezz = h.column("Strain ZZ"), damage = h.column("Damage");
  int damaged = 0;
  double last = 0.0;
  for (const auto& r : h.rows_of("Element id", 2)) {
    const double expect = std::clamp((r[static_cast<std::size_t>(ezz)] - 0.01) / 0.02, 0.0, 1.0);
    // The model takes the principal strain of the step's own strain.
    EXPECT_NEAR(r[static_cast<std::size_t>(damage)], expect, 0.02) << "t = " << r[0];
    if (r[static_cast<std::size_t>(damage)] > 0.0) ++damaged;
    last = r[static_cast<std::size_t>(damage)];
  }
  EXPECT_GE(damaged, 8 * 10);
  EXPECT_EQ(last, 1.0);
  quentar_test::expect_energy_balance_within_work(folder_, 0.05);
}

// A sandwich core without material directions (third axis z): pushed
// through its thickness the glue adds its stress, in the gap (h below
// a_g = -ln(1 - 1 %)) and past it, less the crushing remembered from the
// largest compression; pulled there is no glue.
TEST_F(CompositeDeck, SandwichCoreGlueActsInThroughThicknessCompressionOnly) {
  const History h = run_history("hybrix_through_thickness.k");
  const double G = 1e8 / 2.6, K = 1e8 / 1.2, kg = 2e9, ag = -std::log(1.0 - 0.01);
  const auto glue = [&](double x, double c) {
    if (ag > x) return -kg * (1.0 - c) * x * x / (2.0 * ag);  // beta 1
    return -kg * (ag / 2.0 - ag + x) * (1.0 - c);
  };
  for (const int element : {1, 2}) {
    // Largest compression of each point so far (rows in time order).
    std::vector<double> largest(8, 0.0);
    int in_gap = 0, past_gap = 0, pulled = 0, n = 0;
    for (const PointRow& r : point_rows(h, element)) {
      double& m = largest[static_cast<std::size_t>(n++ % 8)];
      const double x = -r.strain[2];
      m = std::max(m, x);
      double expect = elastic_normal(r.strain, 2, G, K);
      if (x > 0.0) {
        expect += glue(x, std::min(0.5, 0.5 * m / 0.1));
        ++(x < ag ? in_gap : past_gap);
      } else if (x < -0.01) {
        ++pulled;
      }
      EXPECT_NEAR(r.stress[2], expect, 1e-3 * std::fabs(expect) + 10.0) << element << " t = " << r.time;
    }
    if (element == 1) {
      EXPECT_GE(in_gap, 8 * 5);
      EXPECT_GE(past_gap, 8 * 5);
    } else {
      EXPECT_GE(pulled, 8 * 5);
    }
  }
}
